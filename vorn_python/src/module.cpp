// The module `_vorn`: its initialisation, the exception types, the four validation functions
// and the mapping of core errors onto Python exceptions. Beside them it holds one private
// function, `_restore`, which unpickles the result classes (pickling.hpp).

#include <Python.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "classes.hpp"
#include "engine/profiles.hpp"
#include "engine/validation.hpp"
#include "pickling.hpp"
#include "py_ref.hpp"
#include "support.hpp"

namespace vorn::python {
namespace {

// ----- exception types ------------------------------------------------------------------------

// Each type is named "vorn.<name>", the name users import it by: pickle finds it there, so an
// exception raised in a worker process reaches its parent as itself (a type named after this
// module, which is imported only as vorn._vorn, could not be found).

std::atomic<PyObject*> validation_error_slot{nullptr};
std::atomic<PyObject*> parse_error_slot{nullptr};
std::atomic<PyObject*> safety_limit_error_slot{nullptr};
std::atomic<PyObject*> profile_error_slot{nullptr};

PyObject* validation_error_type() {
  return created_once(validation_error_slot, [] {
    return PyErr_NewExceptionWithDoc(
        "vorn.ValidationError",
        "Base class of the errors that end a validation: ParseError,\n"
        "SafetyLimitError and ProfileError.",
        PyExc_Exception, nullptr);
  });
}

PyObject* derived_error_type(std::atomic<PyObject*>& slot, const char* name, const char* doc) {
  return created_once(slot, [&]() -> PyObject* {
    PyObject* base = validation_error_type();
    return base == nullptr ? nullptr : PyErr_NewExceptionWithDoc(name, doc, base, nullptr);
  });
}
PyObject* parse_error_type() {
  return derived_error_type(parse_error_slot, "vorn.ParseError",
                            "The input cannot be read as a PDF file.");
}
PyObject* safety_limit_error_type() {
  return derived_error_type(
      safety_limit_error_slot, "vorn.SafetyLimitError",
      "A safety limit (see SafetyLimits) or an internal ceiling was exceeded;\n"
      "the message names the bound. Never reported as a rule failure.");
}
PyObject* profile_error_type() {
  return derived_error_type(
      profile_error_slot, "vorn.ProfileError",
      "No profile was given and the document declares none, or an unusable one.");
}

void raise_text(PyObject* type, std::string_view message) {
  if (type == nullptr) return;  // creating the type failed; its error is set
  PyRef value = PyRef::steal(text(message));
  if (value) PyErr_SetObject(type, value.get());
}

// A core error as one Python exception. An input error carries the operating system's text
// alone, like the interpreter's own file errors, so errno and filename stay None.
void raise_validation_error(const ValidationError& error) {
  switch (error.kind()) {
    case ValidationErrorKind::InputIo:
      raise_text(error.os_error() == ENOENT ? PyExc_FileNotFoundError : PyExc_OSError,
                 error.detail());
      return;
    case ValidationErrorKind::Parser: raise_text(parse_error_type(), error.message()); return;
    case ValidationErrorKind::SafetyLimit:
      raise_text(safety_limit_error_type(), error.message());
      return;
    case ValidationErrorKind::Profile: raise_text(profile_error_type(), error.message()); return;
  }
  raise_text(parse_error_type(), error.message());
}

// ----- arguments ------------------------------------------------------------------------------

// The path as the operating system's bytes: a str or an os.PathLike giving a str, encoded with
// the file-system encoding. A path with a NUL byte is refused rather than cut short.
std::optional<std::string> convert_path(PyObject* argument) {
  PyRef path = PyRef::steal(PyOS_FSPath(argument));
  if (!path) return std::nullopt;
  if (!PyUnicode_Check(path.get())) {
    raise_not_instance(path.get(), "str");
    return std::nullopt;
  }
  PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(path.get()));
  if (!encoded) return std::nullopt;
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(encoded.get(), &bytes, &size) < 0) return std::nullopt;
  if (std::memchr(bytes, '\0', static_cast<std::size_t>(size)) != nullptr) {
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    return std::nullopt;
  }
  return std::string(bytes, static_cast<std::size_t>(size));
}

// The text of a str; null with the error set (a str that does not encode, e.g. a lone surrogate).
std::optional<std::string_view> str_text(PyObject* object) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (utf8 == nullptr) return std::nullopt;
  return std::string_view(utf8, static_cast<std::size_t>(size));
}

// The profile argument: None, a str or a member of vorn._enums.ValidationProfile. The
// enumeration class is looked up first, whatever the argument's type.
bool convert_profile(PyObject* argument, std::optional<ValidationProfile>& out) {
  if (argument == nullptr || argument == Py_None) return true;
  PyRef enums = PyRef::steal(PyImport_ImportModule("vorn._enums"));
  if (!enums) return false;
  PyRef enumeration = PyRef::steal(PyObject_GetAttrString(enums.get(), "ValidationProfile"));
  if (!enumeration) return false;
  PyRef name;
  if (PyUnicode_Check(argument)) {
    name = PyRef::borrow(argument);
  } else {
    const int member = PyObject_IsInstance(argument, enumeration.get());
    if (member < 0) return false;
    if (member == 0) {
      PyErr_SetString(PyExc_TypeError, "profile must be a ValidationProfile, a string, or None");
      return false;
    }
    name = PyRef::steal(PyObject_GetAttrString(argument, "value"));
    if (!name) return false;
    if (!PyUnicode_Check(name.get())) {
      raise_not_instance(name.get(), "str");
      return false;
    }
  }
  const auto utf8 = str_text(name.get());
  if (!utf8) return false;
  auto parsed = validation_profile_from_str(*utf8);
  if (!parsed) {
    raise_text(PyExc_ValueError, parsed.error().message());
    return false;
  }
  out = *parsed;
  return true;
}

// ----- the four functions ---------------------------------------------------------------------

enum class Entry { ValidateFile, ValidateBytes, CheckFile, CheckBytes };

bool takes_path(Entry entry) { return entry == Entry::ValidateFile || entry == Entry::CheckFile; }

PyObject* call_entry(Entry entry, const char* format, PyObject* args, PyObject* kwargs) {
  static const char* path_keywords[] = {"path", "profile", "limits", nullptr};
  static const char* data_keywords[] = {"data", "profile", "limits", nullptr};
  const char* first_name = takes_path(entry) ? "path" : "data";

  PyObject* first = nullptr;
  PyObject* profile = nullptr;
  PyObject* limits = nullptr;
  if (!PyArg_ParseTupleAndKeywords(
          args, kwargs, format,
          const_cast<char**>(takes_path(entry) ? path_keywords : data_keywords), &first, &profile,
          &limits)) {
    return nullptr;
  }

  // The path, or the caller's bytes object, which stays referenced until the call returns.
  std::string path;
  PyRef data;
  if (takes_path(entry)) {
    auto converted = convert_path(first);
    if (!converted) {
      note_parameter(first_name);
      return nullptr;
    }
    path = std::move(*converted);
  } else {
    if (!PyBytes_Check(first)) {
      raise_not_instance(first, "bytes");
      note_parameter(first_name);
      return nullptr;
    }
    data = PyRef::borrow(first);
  }

  SharedLimits held;
  if (limits != nullptr && limits != Py_None) {
    PyTypeObject* limits_type = safety_limits_type();
    if (limits_type == nullptr) return nullptr;
    if (!PyObject_TypeCheck(limits, limits_type)) {
      raise_not_instance(limits, "SafetyLimits");
      note_parameter("limits");
      return nullptr;
    }
    if (!held.hold(limits)) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      note_parameter("limits");
      return nullptr;
    }
  }

  ValidationOptions options;
  if (!convert_profile(profile, options.profile)) return nullptr;
  if (limits != nullptr && limits != Py_None) options.limits = held.limits();

  const std::string_view bytes =
      data ? std::string_view(PyBytes_AS_STRING(data.get()),
                              static_cast<std::size_t>(PyBytes_GET_SIZE(data.get())))
           : std::string_view();

  // The whole of reading and validating runs without the interpreter lock; a C++ exception
  // (only an exhausted allocator can throw) is carried across and raised once the lock is back.
  std::variant<std::monostate, ValidationResult<ValidationReport>, ValidationResult<bool>> outcome;
  std::exception_ptr thrown;
  Py_BEGIN_ALLOW_THREADS try {
    switch (entry) {
      case Entry::ValidateFile: outcome = validation::validate_pdf(path, options); break;
      case Entry::ValidateBytes: outcome = validation::validate_pdf_bytes(bytes, options); break;
      case Entry::CheckFile: outcome = validation::is_pdf_compliant(path, options); break;
      case Entry::CheckBytes: outcome = validation::is_pdf_compliant_bytes(bytes, options); break;
    }
  } catch (...) {
    thrown = std::current_exception();
  }
  Py_END_ALLOW_THREADS

      if (thrown) {
    try {
      std::rethrow_exception(thrown);
    } catch (...) {
      raise_from_current_exception();
    }
    return nullptr;
  }
  if (auto* report = std::get_if<ValidationResult<ValidationReport>>(&outcome)) {
    if (!*report) {
      raise_validation_error(report->error());
      return nullptr;
    }
    return new_validation_report(std::move(**report));
  }
  if (auto* answer = std::get_if<ValidationResult<bool>>(&outcome)) {
    if (!*answer) {
      raise_validation_error(answer->error());
      return nullptr;
    }
    return PyBool_FromLong(**answer ? 1 : 0);
  }
  PyErr_SetString(PyExc_SystemError, "validation produced no result");
  return nullptr;
}

template <Entry entry>
PyObject* entry_function(PyObject*, PyObject* args, PyObject* kwargs) {
  static constexpr const char* formats[] = {"O|$OO:validate_pdf", "O|$OO:validate_pdf_bytes",
                                            "O|$OO:is_pdf_compliant",
                                            "O|$OO:is_pdf_compliant_bytes"};
  return guarded([&] { return call_entry(entry, formats[static_cast<int>(entry)], args, kwargs); },
                 static_cast<PyObject*>(nullptr));
}

// The documentation of the four functions: the text signature, then what each does. The
// bytes and yes/no forms refer to validate_pdf for what they share with it.
constexpr const char* kValidatePdfDoc =
    "validate_pdf(path, *, profile=None, limits=None)\n--\n\n"
    "Validate the PDF file at path and return its ValidationReport.\n"
    "\n"
    "path: a str or an os.PathLike.\n"
    "profile: a ValidationProfile or its code (\"1b\", \"1a\", \"2b\", \"2a\",\n"
    "  \"2u\", \"3b\", \"3a\", \"3u\", \"ua1\"; longer names such as \"PDF/A-2b\"\n"
    "  are read too). None takes the profile that the document declares\n"
    "  in its XMP metadata.\n"
    "limits: a SafetyLimits; None applies the defaults.\n"
    "\n"
    "The interpreter lock is released while the file is read and\n"
    "validated, so several threads can validate at once.\n"
    "\n"
    "Raises FileNotFoundError or OSError when the file cannot be read,\n"
    "ParseError when it cannot be read as a PDF, SafetyLimitError when a\n"
    "safety limit is exceeded, ProfileError when no profile is given and\n"
    "the document declares none (or an unusable one), TypeError or\n"
    "ValueError for a wrong argument or an unknown profile name.";
constexpr const char* kValidatePdfBytesDoc =
    "validate_pdf_bytes(data, *, profile=None, limits=None)\n--\n\n"
    "Validate the PDF file held in data and return its ValidationReport,\n"
    "whose source is None.\n"
    "\n"
    "data: a bytes object, read where it stands (not copied).\n"
    "profile, limits and the errors are those of validate_pdf; no file is\n"
    "read, so no OSError is raised.";
constexpr const char* kIsPdfCompliantDoc =
    "is_pdf_compliant(path, *, profile=None, limits=None)\n--\n\n"
    "Whether the PDF file at path conforms to the profile: True or False.\n"
    "\n"
    "Faster than validate_pdf: the inspections run stage by stage and the\n"
    "answer comes at the first stage that shows a failure. True means that\n"
    "validate_pdf would return a compliant report for the same input and\n"
    "profile. An error met before the first failure is raised, never\n"
    "turned into False; an error that only a later stage would meet is\n"
    "never met, so a file for which validate_pdf raises SafetyLimitError\n"
    "or ParseError may answer False instead.\n"
    "The arguments and the errors are those of validate_pdf.";
constexpr const char* kIsPdfCompliantBytesDoc =
    "is_pdf_compliant_bytes(data, *, profile=None, limits=None)\n--\n\n"
    "Whether the PDF file held in data conforms to the profile: True or\n"
    "False. data is read as validate_pdf_bytes reads it; the answer is\n"
    "that of is_pdf_compliant.";

PyMethodDef functions[] = {
    {"is_pdf_compliant", as_cfunction(entry_function<Entry::CheckFile>),
     METH_VARARGS | METH_KEYWORDS, kIsPdfCompliantDoc},
    {"is_pdf_compliant_bytes", as_cfunction(entry_function<Entry::CheckBytes>),
     METH_VARARGS | METH_KEYWORDS, kIsPdfCompliantBytesDoc},
    {"validate_pdf", as_cfunction(entry_function<Entry::ValidateFile>),
     METH_VARARGS | METH_KEYWORDS, kValidatePdfDoc},
    {"validate_pdf_bytes", as_cfunction(entry_function<Entry::ValidateBytes>),
     METH_VARARGS | METH_KEYWORDS, kValidatePdfBytesDoc},
    {nullptr, nullptr, 0, nullptr},
};

// ----- initialisation -------------------------------------------------------------------------

// Adds one attribute and appends its name to `__all__`, which the first addition creates.
class Exporter {
 public:
  explicit Exporter(PyObject* module) : module_(module) {}

  bool add(const char* name, PyObject* value) {
    if (value == nullptr) return false;
    if (!all_) {
      all_ = PyRef::steal(PyList_New(0));
      if (!all_ || PyModule_AddObjectRef(module_, "__all__", all_.get()) < 0) return false;
    }
    if (PyModule_AddObjectRef(module_, name, value) < 0) return false;
    PyRef entry = PyRef::steal(PyUnicode_FromString(name));
    return entry && PyList_Append(all_.get(), entry.get()) == 0;
  }

 private:
  PyObject* module_;
  PyRef all_;
};

PyObject* as_object(PyTypeObject* type) { return reinterpret_cast<PyObject*>(type); }

int exec_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "the execution step needs a module");
    return -1;
  }
  Exporter exporter(module);
  const bool types_added =
      exporter.add("ValidationError", validation_error_type()) &&
      exporter.add("ParseError", parse_error_type()) &&
      exporter.add("SafetyLimitError", safety_limit_error_type()) &&
      exporter.add("ProfileError", profile_error_type()) &&
      exporter.add("SafetyLimits", as_object(safety_limits_type())) &&
      exporter.add("PdfObjectId", as_object(pdf_object_id_type())) &&
      exporter.add("ValidationFailure", as_object(validation_failure_type())) &&
      exporter.add("ValidationCounts", as_object(validation_counts_type())) &&
      exporter.add("ValidationCheckCounts", as_object(validation_check_counts_type())) &&
      exporter.add("PdfDocument", as_object(pdf_document_type())) &&
      exporter.add("ValidationReport", as_object(validation_report_type()));
  if (!types_added) return -1;
  // The functions too belong to the package users import them from.
  PyRef module_name = PyRef::steal(PyUnicode_FromString("vorn"));
  if (!module_name) return -1;
  for (PyMethodDef* definition = functions; definition->ml_name != nullptr; ++definition) {
    PyRef function = PyRef::steal(PyCFunction_NewEx(definition, nullptr, module_name.get()));
    if (!exporter.add(definition->ml_name, function.get())) return -1;
  }
  // Private, outside __all__: what pickle and copy call to rebuild a result object.
  return PyModule_AddObjectRef(module, "_restore", restore_function());
}

int exec_module_guarded(PyObject* module) {
  return guarded([&] { return exec_module(module); }, -1);
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, as_slot(exec_module_guarded)},
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "_vorn", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace vorn::python

PyMODINIT_FUNC PyInit__vorn(void) { return PyModuleDef_Init(&vorn::python::module_definition); }
