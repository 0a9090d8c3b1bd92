/*
 * Shared helpers of the extension module. They turn core texts into Python str, raise TypeErrors
 * that name the received type, and add a note naming a parameter to the pending exception. They
 * also build members of the Python enums in `vorn._enums` and turn the C++ exception being handled
 * into a Python error.
 */
#include "support.hpp"

#include <fmt/format.h>

#include <string>

#include "py_ref.hpp"

namespace vorn::python {

PyObject* text(std::string_view value) {
  // With the "replace" handler, invalid UTF-8 becomes U+FFFD instead of failing the decode.
  return PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "replace");
}

namespace {
std::string type_name(PyObject* object) {
  PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(object)));
  if (name) {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), &size))
      return std::string(utf8, static_cast<std::size_t>(size));
  }
  // Clears the error from a failed name lookup, so the fallback `tp_name` is used and no stale
  // error stays behind.
  PyErr_Clear();
  return Py_TYPE(object)->tp_name;
}
}  // namespace

void raise_not_instance(PyObject* received, std::string_view expected) {
  const std::string message =
      received == Py_None
          ? fmt::format("'None' is not an instance of '{}'", expected)
          : fmt::format("'{}' object is not an instance of '{}'", type_name(received), expected);
  PyRef value = PyRef::steal(text(message));
  // If the message cannot be made, the error from `text` stays set in place of the TypeError.
  if (value) PyErr_SetObject(PyExc_TypeError, value.get());
}

void note_parameter(const char* parameter) {
#if PY_VERSION_HEX >= 0x030C0000
  PyObject* exception = PyErr_GetRaisedException();
#else
  PyObject* type = nullptr;
  PyObject* exception = nullptr;
  PyObject* traceback = nullptr;
  // Normalizing makes `exception` an instance, which `add_note` needs.
  PyErr_Fetch(&type, &exception, &traceback);
  PyErr_NormalizeException(&type, &exception, &traceback);
#endif
  // With no pending exception nothing is noted, and the null is set back unchanged.
  if (exception != nullptr) {
    PyRef note = PyRef::steal(PyUnicode_FromFormat("while processing '%s'", parameter));
    PyRef done =
        note ? PyRef::steal(PyObject_CallMethod(exception, "add_note", "O", note.get())) : PyRef();
    // A failing `add_note` is cleared so that the original exception, not the note's failure, is
    // the one restored below.
    if (!done) PyErr_Clear();
  }
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exception);
#else
  PyErr_Restore(type, exception, traceback);
#endif
}

PyObject* python_enum_value(const char* enum_name, std::string_view value) {
  PyRef module = PyRef::steal(PyImport_ImportModule("vorn._enums"));
  if (!module) return nullptr;
  PyRef enumeration = PyRef::steal(PyObject_GetAttrString(module.get(), enum_name));
  if (!enumeration) return nullptr;
  PyRef argument = PyRef::steal(text(value));
  if (!argument) return nullptr;
  // Calling the enum class with the text looks the member up by its value. A text that names no
  // member raises ValueError from the call.
  return PyObject_CallOneArg(enumeration.get(), argument.get());
}

void raise_from_current_exception() {
  try {
    // Rethrowing needs an exception being handled, so this may only be called from inside a catch
    // block.
    throw;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyRef message = PyRef::steal(text(error.what()));
    if (message) PyErr_SetObject(PyExc_RuntimeError, message.get());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown internal error");
  }
}

}  // namespace vorn::python
