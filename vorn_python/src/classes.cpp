/*
 * Defines the module's seven Python classes and the lazy, process-long accessors for their type
 * objects. SafetyLimits is the only mutable class: each object carries the limits and an atomic
 * borrow counter, so getters, repr and SharedLimits take a short or call-long shared hold while a
 * setter takes the exclusive one. Each result class boxes one core value (boxed.hpp) behind
 * read-only getters, a repr and __reduce__, and is created only by box, never by calling the
 * class. Each type object is made once, by created_once, and kept in its atomic slot.
 */
#include "classes.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "boxed.hpp"
#include "document/text_form.hpp"
#include "engine/json.hpp"
#include "pickling.hpp"
#include "py_ref.hpp"
#include "support.hpp"

namespace vorn::python {
namespace {

// PyLong_FromUnsignedLongLong returns a new int, or null with MemoryError set.
PyObject* unsigned_int(std::uint64_t value) { return PyLong_FromUnsignedLongLong(value); }

PyObject* create_type(PyType_Spec& type_spec) { return PyType_FromSpec(&type_spec); }

// ----- SafetyLimits ---------------------------------------------------------------------------

// The limits and the borrow state: 0 free, a positive count of shared holders, -1 the one
// exclusive holder (a setter while it stores).
struct LimitsObject {
  // The limits come first after the header; the getters reach each one through a member pointer of
  // its SafetyLimitField.
  PyObject_HEAD SafetyLimits limits;
  std::atomic<std::int64_t> borrow;
};

// Valid only for objects whose type is the SafetyLimits class, whose basic size is
// sizeof(LimitsObject).
LimitsObject& limits_object(PyObject* self) { return *reinterpret_cast<LimitsObject*>(self); }

// On a failed exchange, compare_exchange_weak reloads `current`, so the negative test runs again
// on the fresh value. A spurious failure only loops once more. Example: 2 holders, counter 2
// becomes 3; counter -1 returns false at once.
bool take_shared(std::atomic<std::int64_t>& borrow) {
  std::int64_t current = borrow.load(std::memory_order_acquire);
  do {
    if (current < 0) return false;
  } while (!borrow.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel));
  return true;
}
// Must pair with a successful take_shared; the counter drops back by one.
void release_shared(std::atomic<std::int64_t>& borrow) {
  borrow.fetch_sub(1, std::memory_order_acq_rel);
}
// Succeeds only from 0, so it fails while any shared holder (a getter, repr or a running
// validation) or another setter holds the object.
bool take_exclusive(std::atomic<std::int64_t>& borrow) {
  std::int64_t expected = 0;
  return borrow.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
}
// A plain store of 0 is enough: while the counter was -1, take_shared and take_exclusive both
// failed, so no other holder could have changed it.
void release_exclusive(std::atomic<std::int64_t>& borrow) {
  borrow.store(0, std::memory_order_release);
}

// Converts a limit value: an int (or subclass) directly, anything else through __index__. A
// value without __index__ is a TypeError, a negative or too large value an OverflowError, each
// naming `what`.
bool to_limit(PyObject* value, const char* what, std::uint64_t& out) {
  // Ints and their subclasses pass this check too, since int has __index__.
  if (!PyIndex_Check(value)) {
    PyErr_Format(PyExc_TypeError, "%s: '%s' object cannot be interpreted as an integer", what,
                 Py_TYPE(value)->tp_name);
    return false;
  }
  // PyNumber_Index may run Python code and may fail; its error is passed on unchanged.
  PyRef index = PyRef::steal(PyNumber_Index(value));
  if (!index) return false;
  // A negative value also fails here with OverflowError, so both ends of the range reach the
  // message below.
  const unsigned long long converted = PyLong_AsUnsignedLongLong(index.get());
  // The all-ones result is also the valid value 2**64 - 1, so only a pending error marks a
  // failure.
  if (converted == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      // Only an OverflowError is replaced, with a message naming `what`; any other error stays as
      // raised.
      PyErr_Format(PyExc_OverflowError, "%s: a limit is an int from 0 to %llu", what,
                   static_cast<unsigned long long>(kUnlimited));
    }
    return false;
  }
  out = converted;
  return true;
}

// tp_alloc returns zeroed memory; placement new makes both fields real C++ objects, with the
// counter starting at 0 (free).
PyObject* new_limits(PyTypeObject* type, const SafetyLimits& limits) {
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) return nullptr;
  new (&limits_object(self).limits) SafetyLimits(limits);
  new (&limits_object(self).borrow) std::atomic<std::int64_t>(0);
  return self;
}

// The constructor's name in its argument errors, as the interpreter's own parser writes it.
constexpr const char* kConstructor = "SafetyLimits.__new__()";

// Whether a keyword is the name of a limit.
bool names_limit(PyObject* keyword) {
  // A non-str keyword is treated as naming no limit, so it is reported as unexpected.
  if (!PyUnicode_Check(keyword)) return false;
  for (const SafetyLimitField& field : kSafetyLimitFields)
    if (PyUnicode_CompareWithASCIIString(keyword, field.name) == 0) return true;
  return false;
}

// Keyword-only: a positional argument or a keyword that names no limit is refused before any
// value is converted; the values are then converted in the order of the list.
PyObject* limits_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // For tp_new the interpreter always passes a tuple, so the unchecked size macro applies.
  if (PyTuple_GET_SIZE(args) != 0) {
    PyErr_Format(PyExc_TypeError, "%s takes no positional arguments", kConstructor);
    return nullptr;
  }
  SafetyLimits limits;
  // With no keywords at all, kwargs is null and every limit keeps its default.
  if (kwargs == nullptr) return new_limits(type, limits);
  PyObject* keyword = nullptr;
  PyObject* value = nullptr;
  // This first pass checks every keyword before any value is converted, so a misspelled keyword is
  // reported even beside a value that would fail conversion.
  for (Py_ssize_t position = 0; PyDict_Next(kwargs, &position, &keyword, &value);) {
    if (!names_limit(keyword)) {
      PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", kConstructor,
                   keyword);
      return nullptr;
    }
  }
  for (const SafetyLimitField& field : kSafetyLimitFields) {
    // The returned reference is borrowed. A limit left out or given as None keeps the value the
    // default-constructed SafetyLimits gave it.
    value = PyDict_GetItemString(kwargs, field.name);
    if (value == nullptr || value == Py_None) continue;
    const std::string what = fmt::format("argument '{}'", field.name);
    // Writes straight into the local limits; on the first failure the partly filled local is
    // dropped and no object is made.
    if (!to_limit(value, what.c_str(), limits.*field.member)) return nullptr;
  }
  return new_limits(type, limits);
}

// Runs the constructor behind the C++ exception guard, since fmt::format and std::string can
// throw.
PyObject* limits_new_guarded(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&] { return limits_new(type, args, kwargs); }, static_cast<PyObject*>(nullptr));
}

// The type is read before tp_free releases self; each instance of a heap type holds a reference to
// its type, released last. SafetyLimits and the atomic counter need no destructor call.
void limits_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// `closure` is the SafetyLimitField that the getset table stored for this attribute.
PyObject* limit_get(PyObject* self, void* closure) {
  auto& object = limits_object(self);
  if (!take_shared(object.borrow)) {
    raise_mutably_borrowed();
    return nullptr;
  }
  // The shared hold covers only this read, and is released before the int is made.
  const std::uint64_t value = object.limits.*static_cast<const SafetyLimitField*>(closure)->member;
  release_shared(object.borrow);
  return unsigned_int(value);
}

int limit_set(PyObject* self, PyObject* value, void* closure) {
  const auto& field = *static_cast<const SafetyLimitField*>(closure);
  // A null value means `del obj.attr`.
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "property has no deleter");
    return -1;
  }
  const std::string what = fmt::format("attribute '{}'", field.name);
  // Unlike the constructor, a setter gives None no meaning, so it is refused here.
  if (value == Py_None) {
    PyErr_Format(PyExc_TypeError, "%s: 'NoneType' object cannot be interpreted as an integer",
                 what.c_str());
    return -1;
  }
  std::uint64_t converted = 0;
  // Conversion runs before the exclusive hold, so an __index__ method that reads this same object
  // does not meet the setter's own hold.
  if (!to_limit(value, what.c_str(), converted)) return -1;
  auto& object = limits_object(self);
  // Fails while a validation holds the object through SharedLimits or a getter or repr is reading
  // it; the object keeps its old value.
  if (!take_exclusive(object.borrow)) {
    PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    return -1;
  }
  object.limits.*field.member = converted;
  release_exclusive(object.borrow);
  return 0;
}

// The setter installed in the table; fmt::format and std::string in limit_set can throw.
int limit_set_guarded(PyObject* self, PyObject* value, void* closure) {
  return guarded([&] { return limit_set(self, value, closure); }, -1);
}

PyObject* limits_repr(PyObject* self) {
  return guarded(
      [&]() -> PyObject* {
        auto& object = limits_object(self);
        if (!take_shared(object.borrow)) {
          raise_mutably_borrowed();
          return nullptr;
        }
        // The limits are copied and the hold released before any formatting, so the hold stays
        // short and a throwing format cannot leave the counter raised.
        const SafetyLimits limits = object.limits;
        release_shared(object.borrow);
        std::string shown = "SafetyLimits(";
        const char* separator = "";
        for (const SafetyLimitField& field : kSafetyLimitFields) {
          // The first field gets an empty separator and each later one ", ", giving
          // "SafetyLimits(a=1, b=2)" for two fields a and b.
          shown += fmt::format("{}{}={}", separator, field.name, limits.*field.member);
          separator = ", ";
        }
        shown += ')';
        return text(shown);
      },
      static_cast<PyObject*>(nullptr));
}

// A static method: both arguments are ignored and the type is fetched through its accessor, which
// creates it on first use.
PyObject* limits_unlimited(PyObject*, PyObject*) {
  PyTypeObject* type = safety_limits_type();
  if (type == nullptr) return nullptr;
  return new_limits(type, unlimited_limits());
}

// One attribute per limit, then the sentinel.
std::array<PyGetSetDef, kSafetyLimitFields.size() + 1> limits_getset = [] {
  // Value-initialised, so the element after the last limit stays all null and ends the table for
  // the interpreter.
  std::array<PyGetSetDef, kSafetyLimitFields.size() + 1> table{};
  for (std::size_t i = 0; i < kSafetyLimitFields.size(); ++i) {
    const SafetyLimitField& field = kSafetyLimitFields[i];
    // field.bounds becomes the attribute's docstring. The closure points into the static
    // kSafetyLimitFields, so it stays valid for the life of the process; const_cast only fits the
    // void* slot, and the getter and setter cast it back to const.
    table[i] = {field.name, limit_get, limit_set_guarded, field.bounds,
                const_cast<SafetyLimitField*>(&field)};
  }
  return table;
}();

// Method table: the static factory and __reduce__, then the null sentinel.
PyMethodDef limits_methods[] = {
    {"unlimited", limits_unlimited, METH_NOARGS | METH_STATIC,
     "unlimited()\n--\n\nDisable all configurable safety limits. Use only with trusted files."},
    {"__reduce__", reduce_limits, METH_NOARGS, kReduceDoc},
    {nullptr, nullptr, 0, nullptr},
};

// The class documentation: the text signature of the constructor, then what the class is.
std::string limits_doc() {
  // The part before "\n--\n\n" is the text signature the interpreter puts in __text_signature__;
  // the rest becomes __doc__.
  std::string doc = "SafetyLimits(*";
  for (const SafetyLimitField& field : kSafetyLimitFields)
    doc += fmt::format(", {}=None", field.name);
  doc +=
      ")\n--\n\n"
      "Bounds on what one validation may read, decode and walk.\n"
      "\n"
      "A limit left out, or None, keeps its default (the DEFAULT_* class\n"
      "attributes). A limit is an int from 0 to 2**64 - 1: a value of\n"
      "another type raises TypeError, a value out of that range\n"
      "OverflowError. unlimited() lifts every limit. An object that a\n"
      "running validation uses cannot be changed meanwhile (RuntimeError\n"
      "\"Already borrowed\"). Exceeding a limit raises SafetyLimitError.";
  return doc;
}

// "DEFAULT_" and the limit's name in capitals.
std::string default_name(const SafetyLimitField& field) {
  // Only ASCII lower-case letters are raised; other characters are kept, so a name abc_d gives
  // "DEFAULT_ABC_D".
  std::string name = "DEFAULT_";
  for (const char* c = field.name; *c != '\0'; ++c)
    name.push_back(*c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c);
  return name;
}

// The class with its defaults stored as class attributes. The interpreter copies the
// documentation when it creates the class, so the text may be a temporary.
PyObject* create_limits_type() {
  // The slots and spec are locals: the type is built during this call, while the function pointers
  // and the getset and method tables they refer to are static.
  const std::string doc = limits_doc();
  PyType_Slot slots[] = {
      {Py_tp_new, as_slot(limits_new_guarded)},
      {Py_tp_dealloc, as_slot(limits_dealloc)},
      {Py_tp_repr, as_slot(limits_repr)},
      {Py_tp_getset, limits_getset.data()},
      {Py_tp_methods, limits_methods},
      {Py_tp_doc, const_cast<char*>(doc.c_str())},
      {0, nullptr},
  };
  PyType_Spec spec = {"vorn.SafetyLimits", sizeof(LimitsObject), 0, Py_TPFLAGS_DEFAULT, slots};
  // PyRef owns the new type, so every early return below drops it and leaves the error set.
  PyRef type = PyRef::steal(create_type(spec));
  if (!type) return nullptr;
  // A default-constructed SafetyLimits supplies the values published as DEFAULT_* class
  // attributes.
  const SafetyLimits defaults;
  for (const SafetyLimitField& field : kSafetyLimitFields) {
    PyRef value = PyRef::steal(unsigned_int(defaults.*field.member));
    if (!value || PyObject_SetAttrString(type.get(), default_name(field).c_str(), value.get()) < 0)
      return nullptr;
  }
  // Ownership passes to the caller, which stores the type in its slot.
  return type.release();
}

// ----- read-only result classes ---------------------------------------------------------------

constexpr unsigned long kResultFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;

// The methods of a result class other than the report: pickling and copying.
PyMethodDef result_methods[] = {
    {"__reduce__", reduce_result, METH_NOARGS, kReduceDoc},
    {nullptr, nullptr, 0, nullptr},
};

// A getter body run behind the C++ exception guard.
template <typename T, PyObject* (*Read)(const T&)>
PyObject* getter(PyObject* self, void*) {
  // value_of assumes self boxes a T; this holds because each getter is installed only on the class
  // whose spec boxes that T.
  return guarded([&] { return Read(value_of<T>(self)); }, static_cast<PyObject*>(nullptr));
}
template <typename T, std::string (*Render)(const T&)>
PyObject* renderer(PyObject* self) {
  // The string from Render is made into a str; a throw in Render becomes a Python error through
  // the guard.
  return guarded([&] { return text(Render(value_of<T>(self))); }, static_cast<PyObject*>(nullptr));
}

// PdfObjectId
PyObject* object_number(const PdfObjectId& id) { return unsigned_int(id.object_number); }
// The remaining result classes repeat one shape: read functions, a repr, a getset table, slots and
// a spec.
PyObject* generation(const PdfObjectId& id) { return unsigned_int(id.generation); }
std::string object_id_repr(const PdfObjectId& id) {
  return fmt::format("PdfObjectId({}, {})", id.object_number, id.generation);
}
PyGetSetDef object_id_getset[] = {
    {"object_number", getter<PdfObjectId, object_number>, nullptr, "The object number.", nullptr},
    {"generation", getter<PdfObjectId, generation>, nullptr, "The generation number.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// No Py_tp_new slot, and kResultFlags disallows instantiation, so box is the only way to make such
// an object.
PyType_Slot object_id_slots[] = {
    {Py_tp_dealloc, as_slot(boxed_dealloc<PdfObjectId>)},
    {Py_tp_repr, as_slot(renderer<PdfObjectId, object_id_repr>)},
    {Py_tp_getset, object_id_getset},
    {Py_tp_methods, result_methods},
    {Py_tp_doc,
     const_cast<char*>("The number and generation of an indirect object of the document.")},
    {0, nullptr},
};
// Basic size is that of the boxed value with the object header; item size 0 as the objects are
// fixed-size.
PyType_Spec object_id_spec = {"vorn.PdfObjectId", sizeof(Boxed<PdfObjectId>), 0, kResultFlags,
                              object_id_slots};

// ValidationFailure
PyObject* rule_id(const ValidationFailure& failure) { return text(failure.rule_id); }
PyObject* message(const ValidationFailure& failure) { return text(failure.message); }
// An absent id reads as None; otherwise each access boxes a new PdfObjectId, so two reads give
// equal but distinct objects.
PyObject* failure_object_id(const ValidationFailure& failure) {
  if (!failure.object_id) Py_RETURN_NONE;
  return box(pdf_object_id_type(), *failure.object_id);
}
// The member of the Python enumeration is looked up by the category's serialized text.
PyObject* category(const ValidationFailure& failure) {
  return python_enum_value("FailureCategory", serialized_text(failure.category));
}
// The message and rule id are quoted by text_form, while the category uses its display text.
std::string failure_repr(const ValidationFailure& failure) {
  return fmt::format("ValidationFailure(rule_id={}, category={}, message={})",
                     text_form::quoted_form(failure.rule_id), display_text(failure.category),
                     text_form::quoted_form(failure.message));
}
PyGetSetDef failure_getset[] = {
    {"rule_id", getter<ValidationFailure, rule_id>, nullptr,
     "The id of the failed rule, such as \"PDFA1B-OUTPUTINTENT-001\".", nullptr},
    {"message", getter<ValidationFailure, message>, nullptr, "What failed, in words.", nullptr},
    {"object_id", getter<ValidationFailure, failure_object_id>, nullptr,
     "The PdfObjectId of the object that failed, or None.", nullptr},
    {"category", getter<ValidationFailure, category>, nullptr,
     "The FailureCategory: METADATA or CONFORMANCE.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot failure_slots[] = {
    {Py_tp_dealloc, as_slot(boxed_dealloc<ValidationFailure>)},
    {Py_tp_repr, as_slot(renderer<ValidationFailure, failure_repr>)},
    {Py_tp_getset, failure_getset},
    {Py_tp_methods, result_methods},
    {Py_tp_doc,
     const_cast<char*>("One failed rule of a ValidationReport: its id, message, category\n"
                       "and, when it concerns one object, that object.")},
    {0, nullptr},
};
// ValidationFailure objects are made by failure_object_id's sibling report_failures, one per core
// failure.
PyType_Spec failure_spec = {"vorn.ValidationFailure", sizeof(Boxed<ValidationFailure>), 0,
                            kResultFlags, failure_slots};

// ValidationCounts
PyObject* counts_total(const ValidationCounts& counts) { return unsigned_int(counts.total); }
// The three counts are handed to Python as stored; the passed figure is not recomputed here.
PyObject* counts_passed(const ValidationCounts& counts) { return unsigned_int(counts.passed); }
PyObject* counts_failed(const ValidationCounts& counts) { return unsigned_int(counts.failed); }
std::string counts_repr(const ValidationCounts& counts) {
  return fmt::format("ValidationCounts(total={}, passed={}, failed={})", counts.total,
                     counts.passed, counts.failed);
}
PyGetSetDef counts_getset[] = {
    {"total", getter<ValidationCounts, counts_total>, nullptr,
     "The number of rules the profile counts.", nullptr},
    {"passed", getter<ValidationCounts, counts_passed>, nullptr,
     "total less failed, never below 0.", nullptr},
    {"failed", getter<ValidationCounts, counts_failed>, nullptr,
     "The number of distinct rules that failed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot counts_slots[] = {
    {Py_tp_dealloc, as_slot(boxed_dealloc<ValidationCounts>)},
    {Py_tp_repr, as_slot(renderer<ValidationCounts, counts_repr>)},
    {Py_tp_getset, counts_getset},
    {Py_tp_methods, result_methods},
    {Py_tp_doc,
     const_cast<char*>("The rules of a ValidationReport: how many the profile counts, how\n"
                       "many passed and how many failed.")},
    {0, nullptr},
};
PyType_Spec counts_spec = {"vorn.ValidationCounts", sizeof(Boxed<ValidationCounts>), 0,
                           kResultFlags, counts_slots};

// ValidationCheckCounts
PyObject* checks_failed(const ValidationCheckCounts& checks) { return unsigned_int(checks.failed); }
std::string checks_repr(const ValidationCheckCounts& checks) {
  return fmt::format("ValidationCheckCounts(failed={})", checks.failed);
}
PyGetSetDef checks_getset[] = {
    {"failed", getter<ValidationCheckCounts, checks_failed>, nullptr,
     "The number of failed checks: one per failure of a rule that reports\n"
     "once, one per finding of a rule that gathers several.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot checks_slots[] = {
    {Py_tp_dealloc, as_slot(boxed_dealloc<ValidationCheckCounts>)},
    {Py_tp_repr, as_slot(renderer<ValidationCheckCounts, checks_repr>)},
    {Py_tp_getset, checks_getset},
    {Py_tp_methods, result_methods},
    {Py_tp_doc, const_cast<char*>("The checks of a ValidationReport that failed.")},
    {0, nullptr},
};
PyType_Spec checks_spec = {"vorn.ValidationCheckCounts", sizeof(Boxed<ValidationCheckCounts>),
                           0, kResultFlags, checks_slots};

// PdfDocument
PyObject* document_version(const DocumentFacts& facts) { return text(facts.version); }
// PyBool_FromLong returns the True or False singleton with a new reference.
PyObject* document_encrypted(const DocumentFacts& facts) {
  return PyBool_FromLong(facts.encrypted ? 1 : 0);
}
PyObject* document_page_count(const DocumentFacts& facts) { return unsigned_int(facts.page_count); }
PyObject* document_object_count(const DocumentFacts& facts) {
  return unsigned_int(facts.object_count);
}
// The version is quoted and the flag written by text_form::boolean, the counts as plain numbers.
std::string document_repr(const DocumentFacts& facts) {
  return fmt::format("PdfDocument(version={}, encrypted={}, page_count={}, object_count={})",
                     text_form::quoted_form(facts.version), text_form::boolean(facts.encrypted),
                     facts.page_count, facts.object_count);
}
PyGetSetDef document_getset[] = {
    {"version", getter<DocumentFacts, document_version>, nullptr,
     "The version in the file header, such as \"1.7\".", nullptr},
    {"encrypted", getter<DocumentFacts, document_encrypted>, nullptr,
     "Whether the document is encrypted.", nullptr},
    {"page_count", getter<DocumentFacts, document_page_count>, nullptr, "The number of pages.",
     nullptr},
    {"object_count", getter<DocumentFacts, document_object_count>, nullptr,
     "The number of objects of the document.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot document_slots[] = {
    {Py_tp_dealloc, as_slot(boxed_dealloc<DocumentFacts>)},
    {Py_tp_repr, as_slot(renderer<DocumentFacts, document_repr>)},
    {Py_tp_getset, document_getset},
    {Py_tp_methods, result_methods},
    {Py_tp_doc, const_cast<char*>("Facts of the document that a ValidationReport covers.")},
    {0, nullptr},
};
PyType_Spec document_spec = {"vorn.PdfDocument", sizeof(Boxed<DocumentFacts>), 0, kResultFlags,
                             document_slots};

// ValidationReport
PyObject* report_source(const ValidationReport& report) {
  // None when the report came from bytes and so has no path.
  if (!report.source) Py_RETURN_NONE;
  return text(*report.source);
}
PyObject* report_profile(const ValidationReport& report) {
  // Like category, the enumeration member is found by the profile's text.
  return python_enum_value("ValidationProfile", as_str(report.profile));
}
PyObject* report_is_compliant(const ValidationReport& report) {
  return PyBool_FromLong(report.is_compliant ? 1 : 0);
}
// Each access boxes a new copy of the counts, so changing the report is impossible through the
// result.
PyObject* report_rules(const ValidationReport& report) {
  return box(validation_counts_type(), report.rules);
}
PyObject* report_checks(const ValidationReport& report) {
  return box(validation_check_counts_type(), report.checks);
}
PyObject* report_document(const ValidationReport& report) {
  // The core document summary is first reduced to the four DocumentFacts fields.
  return box(pdf_document_type(), document_facts(report.document));
}
PyObject* report_failures(const ValidationReport& report) {
  // The type is fetched once for the whole list; null means its creation failed and its error is
  // set.
  PyTypeObject* type = validation_failure_type();
  if (type == nullptr) return nullptr;
  // The list starts with null items; a report with 3 failures gives a 3-item list of 3 new
  // objects.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(report.failures.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < report.failures.size(); ++i) {
    PyObject* failure = box(type, report.failures[i]);
    // Returning early drops the list through PyRef; the unfilled null items are skipped when it is
    // freed.
    if (failure == nullptr) return nullptr;
    // PyList_SET_ITEM takes over the new reference, so `failure` needs no release.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), failure);
  }
  return list.release();
}
std::string report_repr(const ValidationReport& report) {
  // Only the number of failures is shown, not the failures themselves.
  return fmt::format("ValidationReport(profile={}, is_compliant={}, failures={})",
                     text_form::quoted_form(as_str(report.profile)),
                     text_form::boolean(report.is_compliant), report.failures.size());
}
std::string report_str(const ValidationReport& report) { return display_text(report); }

// The compact JSON text; an error of the JSON writer is a ValueError with the writer's text.
PyObject* report_to_json(PyObject* self, PyObject*) {
  // bad_alloc is caught first because it also derives from std::exception and would otherwise
  // become a ValueError.
  try {
    return text(json_text(value_of<ValidationReport>(self)));
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyRef message = PyRef::steal(text(error.what()));
    // If even the message cannot be made, the error from making it stays set and null is returned.
    if (message) PyErr_SetObject(PyExc_ValueError, message.get());
  }
  return nullptr;
}

PyGetSetDef report_getset[] = {
    {"source", getter<ValidationReport, report_source>, nullptr,
     "The path given to validate_pdf, or None for validate_pdf_bytes.", nullptr},
    {"profile", getter<ValidationReport, report_profile>, nullptr,
     "The ValidationProfile the document was validated against.", nullptr},
    {"is_compliant", getter<ValidationReport, report_is_compliant>, nullptr,
     "Whether no rule failed.", nullptr},
    {"rules", getter<ValidationReport, report_rules>, nullptr,
     "The ValidationCounts of the profile's rules.", nullptr},
    {"checks", getter<ValidationReport, report_checks>, nullptr,
     "The ValidationCheckCounts of the failed checks.", nullptr},
    {"document", getter<ValidationReport, report_document>, nullptr,
     "The PdfDocument facts of the validated document.", nullptr},
    {"failures", getter<ValidationReport, report_failures>, nullptr,
     "A new list of the ValidationFailures, sorted by rule id.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyMethodDef report_methods[] = {
    {"to_json", report_to_json, METH_NOARGS, "The JSON report as compact text."},
    {"__reduce__", reduce_result, METH_NOARGS, kReduceDoc},
    {nullptr, nullptr, 0, nullptr},
};
// repr gives the short summary and str the full plain-text report.
PyType_Slot report_slots[] = {
    {Py_tp_dealloc, as_slot(boxed_dealloc<ValidationReport>)},
    {Py_tp_repr, as_slot(renderer<ValidationReport, report_repr>)},
    {Py_tp_str, as_slot(renderer<ValidationReport, report_str>)},
    {Py_tp_getset, report_getset},
    {Py_tp_methods, report_methods},
    {Py_tp_doc,
     const_cast<char*>("The result of validate_pdf or validate_pdf_bytes: the profile,\n"
                       "the verdict, the rule and check counts, facts of the document\n"
                       "and the failures. str() gives the plain-text report, to_json()\n"
                       "the JSON report.")},
    {0, nullptr},
};
PyType_Spec report_spec = {"vorn.ValidationReport", sizeof(Boxed<ValidationReport>), 0,
                           kResultFlags, report_slots};

// Each slot holds its class once created, or null; created_once fills it on the first accessor
// call.
std::atomic<PyObject*> limits_type_slot{nullptr};
std::atomic<PyObject*> object_id_type_slot{nullptr};
std::atomic<PyObject*> failure_type_slot{nullptr};
std::atomic<PyObject*> counts_type_slot{nullptr};
std::atomic<PyObject*> checks_type_slot{nullptr};
std::atomic<PyObject*> document_type_slot{nullptr};
std::atomic<PyObject*> report_type_slot{nullptr};

// Result classes need no guard: PyType_FromSpec reports failure by returning null.
PyTypeObject* once(std::atomic<PyObject*>& slot, PyType_Spec& type_spec) {
  return reinterpret_cast<PyTypeObject*>(
      created_once(slot, [&] { return create_type(type_spec); }));
}

}  // namespace

// The limits class alone is built behind the guard, since limits_doc and default_name build
// strings that can throw.
PyTypeObject* safety_limits_type() {
  return reinterpret_cast<PyTypeObject*>(created_once(limits_type_slot, [] {
    return guarded(create_limits_type, static_cast<PyObject*>(nullptr));
  }));
}
PyTypeObject* pdf_object_id_type() { return once(object_id_type_slot, object_id_spec); }
PyTypeObject* validation_failure_type() { return once(failure_type_slot, failure_spec); }
PyTypeObject* validation_counts_type() { return once(counts_type_slot, counts_spec); }
PyTypeObject* validation_check_counts_type() { return once(checks_type_slot, checks_spec); }
PyTypeObject* pdf_document_type() { return once(document_type_slot, document_spec); }
PyTypeObject* validation_report_type() { return once(report_type_slot, report_spec); }

// Raised by readers; a setter that cannot take its hold raises "Already borrowed" instead.
void raise_mutably_borrowed() { PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed"); }

DocumentFacts document_facts(const PdfDocument& document) {
  // Aggregate initialisation, so the order must match the field order of DocumentFacts.
  return {document.version, document.encrypted, document.page_count, document.object_count};
}

PyObject* new_validation_report(ValidationReport report) {
  // The report is moved into the new object; box returns null with the error set if the type could
  // not be created.
  return box(validation_report_type(), std::move(report));
}

SharedLimits::~SharedLimits() {
  // Nothing to undo when hold was never called or failed.
  if (object_ == nullptr) return;
  // The counter is released before the reference, while the object is surely still alive.
  release_shared(limits_object(object_).borrow);
  Py_DECREF(object_);
}

bool SharedLimits::hold(PyObject* object) {
  // On failure no reference is taken and object_ stays null, so the destructor does nothing.
  if (!take_shared(limits_object(object).borrow)) return false;
  object_ = Py_NewRef(object);
  return true;
}

// The reference stays valid while held: the object is referenced and every setter is refused until
// the destructor runs.
const SafetyLimits& SharedLimits::limits() const { return limits_object(object_).limits; }

}  // namespace vorn::python
