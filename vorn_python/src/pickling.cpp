/*
 * Turns the result objects and `SafetyLimits` into states that pickle and copy can store, and
 * turns a state back into a result object. Each `Record<T>` lists a type's members in order.
 * `std::apply` walks that list, so the recursive `state` and `read` overloads build and parse
 * nested tuples with the same shape. `kResultClasses` links each class to its `state_of` and
 * `restore_as` pair. `reduce_result` returns `(_restore, (cls, state))`. `restore` finds the class
 * in the table by identity and reads the state back into a fresh value.
 */
#include "pickling.hpp"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "boxed.hpp"
#include "classes.hpp"
#include "engine/profiles.hpp"
#include "engine/report.hpp"
#include "py_ref.hpp"
#include "support.hpp"

namespace vorn::python {
namespace {

// The fields of each result record in the order of its state (the report, whose document
// summary travels as its four facts, is written out below).
template <typename T>
struct Record {};
// Both `state` and `read` walk these tuples, so the member order here is the item order of the
// state tuple. Reordering or adding a member changes the shape, and states made before the change
// no longer read back.
template <>
struct Record<PdfObjectId> {
  static constexpr auto fields = std::tuple(&PdfObjectId::object_number, &PdfObjectId::generation);
};
template <>
struct Record<ValidationFailure> {
  static constexpr auto fields =
      std::tuple(&ValidationFailure::rule_id, &ValidationFailure::message,
                 &ValidationFailure::object_id, &ValidationFailure::category);
};
template <>
struct Record<ValidationCounts> {
  static constexpr auto fields =
      std::tuple(&ValidationCounts::total, &ValidationCounts::passed, &ValidationCounts::failed);
};
template <>
struct Record<ValidationCheckCounts> {
  static constexpr auto fields = std::tuple(&ValidationCheckCounts::failed);
};
template <>
struct Record<DocumentFacts> {
  static constexpr auto fields =
      std::tuple(&DocumentFacts::version, &DocumentFacts::encrypted, &DocumentFacts::page_count,
                 &DocumentFacts::object_count);
};

// Only the specialised types have `fields`, because the primary template is empty. This is how the
// record overloads of `state` and `read` are limited to exactly these types.
template <typename T>
concept Recorded = requires { Record<T>::fields; };

// ----- states: each value as a new Python object (null with the error set) ------------------

PyObject* state(bool value);
// The overloads are declared before any is defined because they call one another: a report's
// vector of failures, or a failure's optional object id. Each template must see the others where
// it is defined. `bool` satisfies `std::unsigned_integral`, so it is excluded to keep it on the
// Python bool overload.
template <std::unsigned_integral N>
  requires(!std::same_as<N, bool>)
PyObject* state(N value);
PyObject* state(const std::string& text);
PyObject* state(FailureCategory category);
PyObject* state(ValidationProfile profile);
template <typename T>
PyObject* state(const std::optional<T>& value);
template <typename T>
PyObject* state(const std::vector<T>& values);
template <Recorded T>
PyObject* state(const T& record);
PyObject* state(const ValidationReport& report);

// A new tuple of the states of `values`, made in order; null at the first that fails.
template <typename... Values>
PyObject* state_tuple(const Values&... values) {
  // `PyTuple_SET_ITEM` steals each item. If a later item fails, the unfilled slots stay null, and
  // dropping the `PyRef` frees the partly filled tuple.
  PyRef tuple = PyRef::steal(PyTuple_New(sizeof...(Values)));
  if (!tuple) return nullptr;
  Py_ssize_t index = 0;
  const auto put = [&](PyObject* item) {
    if (item == nullptr) return false;
    PyTuple_SET_ITEM(tuple.get(), index++, item);
    return true;
  };
  // The fold runs left to right and stops at the first null. For `state_tuple(a, b, c)` where `b`
  // fails, `c` is never made and null is returned with `b`'s error set.
  return (put(state(values)) && ...) ? tuple.release() : nullptr;
}

PyObject* state(bool value) { return PyBool_FromLong(value ? 1 : 0); }
template <std::unsigned_integral N>
  requires(!std::same_as<N, bool>)
PyObject* state(N value) {
  // Every unsigned type widens to unsigned long long, so no value is lost here.
  return PyLong_FromUnsignedLongLong(value);
}
PyObject* state(const std::string& text) {
  // Bytes rather than str, so texts that are not valid UTF-8 still store every byte unchanged.
  return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}
// The category travels as its `serialized_text`, which is the same text the `FailureCategory` read
// matches against.
PyObject* state(FailureCategory category) { return text(serialized_text(category)); }
PyObject* state(ValidationProfile profile) { return text(as_str(profile)); }
template <typename T>
PyObject* state(const std::optional<T>& value) {
  // `Py_RETURN_NONE` returns a new reference to None, as the other overloads return new objects.
  if (!value) Py_RETURN_NONE;
  return state(*value);
}
template <typename T>
PyObject* state(const std::vector<T>& values) {
  PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
  if (!tuple) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = state(values[i]);
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item);
  }
  return tuple.release();
}
template <Recorded T>
PyObject* state(const T& record) {
  return std::apply([&](auto... field) { return state_tuple((record.*field)...); },
                    Record<T>::fields);
}
PyObject* state(const ValidationReport& report) {
  // The document passes through `document_facts`, and its result is stated with the
  // `DocumentFacts` record. The report state's sixth item is therefore a four-item tuple.
  return state_tuple(report.source, report.profile, report.is_compliant, report.rules,
                     report.checks, document_facts(report.document), report.failures);
}

// ----- reading a state back: false when it does not fit (an error may be left set) ----------

bool read(PyObject* item, bool& out);
template <std::unsigned_integral N>
  requires(!std::same_as<N, bool>)
bool read(PyObject* item, N& out);
bool read(PyObject* item, std::string& out);
bool read(PyObject* item, FailureCategory& out);
bool read(PyObject* item, ValidationProfile& out);
template <typename T>
bool read(PyObject* item, std::optional<T>& out);
template <typename T>
bool read(PyObject* item, std::vector<T>& out);
template <Recorded T>
bool read(PyObject* item, T& out);
bool read(PyObject* item, ValidationReport& out);

// Reads a tuple of exactly as many items as `fields`, in order.
template <typename... Fields>
bool read_tuple(PyObject* item, Fields&... fields) {
  // The type is checked before `PyTuple_GET_SIZE`, because that macro does no checking of its own.
  // A tuple with one item too many or too few does not fit.
  if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != sizeof...(Fields)) return false;
  Py_ssize_t index = 0;
  // Items are read in order and reading stops at the first mismatch. Fields before it have already
  // been overwritten, so `out` may be partly filled when this returns false.
  return (read(PyTuple_GET_ITEM(item, index++), fields) && ...);
}

bool read(PyObject* item, bool& out) {
  // `PyBool_Check` rejects the ints 0 and 1, so an int in a bool position does not fit.
  if (!PyBool_Check(item)) return false;
  out = item == Py_True;
  return true;
}
template <std::unsigned_integral N>
  requires(!std::same_as<N, bool>)
bool read(PyObject* item, N& out) {
  if (!PyLong_Check(item)) return false;
  const unsigned long long value = PyLong_AsUnsignedLongLong(item);
  // A negative or oversized int makes the conversion return -1 with OverflowError set. The error
  // check tells that apart from a real all-ones value.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  // A value that fits unsigned long long but not `N` fails without an error set. For example, 2^32
  // read into a `std::uint32_t` is rejected here.
  if (value > std::numeric_limits<N>::max()) return false;
  out = static_cast<N>(value);
  return true;
}
bool read(PyObject* item, std::string& out) {
  // Only bytes are accepted; a str holding the same text does not fit.
  if (!PyBytes_Check(item)) return false;
  out.assign(PyBytes_AS_STRING(item), static_cast<std::size_t>(PyBytes_GET_SIZE(item)));
  return true;
}
// A str equal to `expected` (ASCII).
bool is_text(PyObject* item, std::string_view expected) {
  if (!PyUnicode_Check(item)) return false;
  Py_ssize_t size = 0;
  // This fails for a str containing lone surrogates, leaving a UnicodeEncodeError set and
  // returning false.
  const char* utf8 = PyUnicode_AsUTF8AndSize(item, &size);
  return utf8 != nullptr && std::string_view(utf8, static_cast<std::size_t>(size)) == expected;
}
bool read(PyObject* item, FailureCategory& out) {
  // The list must cover every category `state` can write, or a state holding one outside it will
  // not read back.
  for (const FailureCategory category : {FailureCategory::Metadata, FailureCategory::Conformance}) {
    if (is_text(item, serialized_text(category))) {
      out = category;
      return true;
    }
  }
  return false;
}
bool read(PyObject* item, ValidationProfile& out) {
  // Matches against `as_str`, the same text `state` writes for a profile.
  for (const ValidationProfile profile : kAllValidationProfiles) {
    if (is_text(item, as_str(profile))) {
      out = profile;
      return true;
    }
  }
  return false;
}
template <typename T>
bool read(PyObject* item, std::optional<T>& out) {
  if (item == Py_None) {
    out.reset();
    return true;
  }
  // `emplace` first default-constructs the contained value, then the read fills it in place.
  return read(item, out.emplace());
}
template <typename T>
bool read(PyObject* item, std::vector<T>& out) {
  if (!PyTuple_Check(item)) return false;
  const Py_ssize_t size = PyTuple_GET_SIZE(item);
  // Any earlier contents are dropped first. Each element is default-constructed by `emplace_back`
  // and filled in place. On a failing element, the vector keeps the elements read so far, with the
  // last one partly filled.
  out.clear();
  out.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i)
    if (!read(PyTuple_GET_ITEM(item, i), out.emplace_back())) return false;
  return true;
}
template <Recorded T>
bool read(PyObject* item, T& out) {
  return std::apply([&](auto... field) { return read_tuple(item, (out.*field)...); },
                    Record<T>::fields);
}
bool read(PyObject* item, ValidationReport& out) {
  // `out.document` is not a `DocumentFacts`, so the facts are read into a temporary and copied
  // across. The document's other members keep whatever `out` held before.
  DocumentFacts facts;
  if (!read_tuple(item, out.source, out.profile, out.is_compliant, out.rules, out.checks, facts,
                  out.failures))
    return false;
  out.document.version = std::move(facts.version);
  out.document.encrypted = facts.encrypted;
  out.document.page_count = facts.page_count;
  out.document.object_count = facts.object_count;
  return true;
}

// ----- the result classes ---------------------------------------------------------------------

// A result class with its record: the state of an object and the object of a state.
struct ResultClass {
  // May return null with an error set when creating the class fails; `result_class` relies on
  // this.
  PyTypeObject* (*type)();
  PyObject* (*state_of)(PyObject* self);
  PyObject* (*restore)(PyTypeObject* type, PyObject* state);
};

template <typename T>
PyObject* state_of(PyObject* self) {
  return state(value_of<T>(self));
}

template <typename T>
PyObject* restore_as(PyTypeObject* type, PyObject* state) {
  // `T` must be default-constructible; the read then overwrites the members listed in its record.
  T value;
  if (!read(state, value)) {
    // Any error a failed read left, such as OverflowError or a UnicodeError, is replaced by one
    // TypeError naming the class.
    PyErr_Clear();
    PyErr_Format(PyExc_TypeError, "_restore(): the state does not fit %s", type->tp_name);
    return nullptr;
  }
  return box(type, std::move(value));
}

// `result_class` calls these getters in this order and stops at the first that fails. A class
// later in the table is not found while an earlier one cannot be created.
constexpr ResultClass kResultClasses[] = {
    {pdf_object_id_type, state_of<PdfObjectId>, restore_as<PdfObjectId>},
    {validation_failure_type, state_of<ValidationFailure>, restore_as<ValidationFailure>},
    {validation_counts_type, state_of<ValidationCounts>, restore_as<ValidationCounts>},
    {validation_check_counts_type, state_of<ValidationCheckCounts>,
     restore_as<ValidationCheckCounts>},
    {pdf_document_type, state_of<DocumentFacts>, restore_as<DocumentFacts>},
    {validation_report_type, state_of<ValidationReport>, restore_as<ValidationReport>},
};

// The result class `object` is, or null (with an error set only when creating a class failed).
const ResultClass* result_class(PyObject* object) {
  for (const ResultClass& result : kResultClasses) {
    PyTypeObject* type = result.type();
    if (type == nullptr) return nullptr;
    // The match is by identity, so a subclass of a result class is not in the table.
    if (reinterpret_cast<PyObject*>(type) == object) return &result;
  }
  return nullptr;
}

PyObject* restore(PyObject*, PyObject* args) {
  PyObject* cls = nullptr;
  PyObject* state = nullptr;
  // The `OO` format takes exactly two positional objects as borrowed references.
  if (!PyArg_ParseTuple(args, "OO:_restore", &cls, &state)) return nullptr;
  const ResultClass* result = result_class(cls);
  if (result == nullptr) {
    // An error already set came from a class getter that failed, and it is passed on instead of
    // the TypeError.
    if (!PyErr_Occurred())
      PyErr_Format(PyExc_TypeError, "_restore(): %R is not a result class of vorn", cls);
    return nullptr;
  }
  return result->restore(reinterpret_cast<PyTypeObject*>(cls), state);
}

PyObject* restore_guarded(PyObject* self, PyObject* args) {
  return guarded([&] { return restore(self, args); }, static_cast<PyObject*>(nullptr));
}

// The module that holds `_restore`, by the name pickle imports it under.
constexpr const char* kModuleName = "vorn._vorn";

// The `--` line after the signature is the CPython convention that gives the function a
// `__text_signature__`. `METH_VARARGS` hands `restore` its arguments as a tuple.
PyMethodDef restore_definition = {
    "_restore", restore_guarded, METH_VARARGS,
    "_restore(cls, state, /)\n--\n\n"
    "Make an object of a result class of vorn from the state its __reduce__\n"
    "gave: how pickle and copy rebuild the results, which have no constructor."};

// Starts null; `restore_function` fills it through `created_once`.
std::atomic<PyObject*> restore_slot{nullptr};

}  // namespace

PyObject* restore_function() {
  return created_once(restore_slot, []() -> PyObject* {
    PyRef module_name = PyRef::steal(PyUnicode_FromString(kModuleName));
    if (!module_name) return nullptr;
    // The module name becomes the function's `__module__`. pickle uses it together with the
    // function's name to locate `_restore` when loading.
    return PyCFunction_NewEx(&restore_definition, nullptr, module_name.get());
  });
}

PyObject* reduce_result(PyObject* self, PyObject*) {
  return guarded(
      [&]() -> PyObject* {
        // The exact type of `self` is used. An instance of a subclass therefore reduces with a
        // TypeError, because the table matches by identity.
        PyObject* cls = reinterpret_cast<PyObject*>(Py_TYPE(self));
        const ResultClass* result = result_class(cls);
        if (result == nullptr) {
          if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "not a result class of vorn");
          return nullptr;
        }
        PyObject* restorer = restore_function();
        if (restorer == nullptr) return nullptr;
        PyRef state = PyRef::steal(result->state_of(self));
        if (!state) return nullptr;
        // `PyTuple_Pack` adds its own references, so `state` and `arguments` still release theirs
        // on return.
        PyRef arguments = PyRef::steal(PyTuple_Pack(2, cls, state.get()));
        if (!arguments) return nullptr;
        return PyTuple_Pack(2, restorer, arguments.get());
      },
      static_cast<PyObject*>(nullptr));
}

PyObject* reduce_limits(PyObject* self, PyObject*) {
  return guarded(
      [&]() -> PyObject* {
        // The limits are copied inside the inner scope, so the `SharedLimits` ends before any
        // Python object is made.
        SafetyLimits limits;
        {
          SharedLimits held;
          if (!held.hold(self)) {
            raise_mutably_borrowed();
            return nullptr;
          }
          limits = held.limits();
        }
        PyRef values = PyRef::steal(PyDict_New());
        if (!values) return nullptr;
        // Each limit goes through the same `state` overloads as the results, keyed in the dict by
        // its field name.
        for (const SafetyLimitField& field : kSafetyLimitFields) {
          PyRef value = PyRef::steal(state(limits.*field.member));
          if (!value || PyDict_SetItemString(values.get(), field.name, value.get()) < 0)
            return nullptr;
        }
        // (None, values) is the state pickle and copy store attribute by attribute.
        PyRef attributes = PyRef::steal(PyTuple_Pack(2, Py_None, values.get()));
        PyRef no_arguments = PyRef::steal(PyTuple_New(0));
        if (!attributes || !no_arguments) return nullptr;
        // The triple is class, arguments and state. An empty arguments tuple makes the unpickler
        // call the class with no arguments before applying the attribute state.
        return PyTuple_Pack(3, reinterpret_cast<PyObject*>(Py_TYPE(self)), no_arguments.get(),
                            attributes.get());
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace vorn::python
