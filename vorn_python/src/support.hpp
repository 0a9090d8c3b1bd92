#pragma once

// Small pieces shared by the module's functions and classes: texts from the core, the common
// argument errors, the bridge to the enumerations of `vorn._enums`, process-wide objects created
// once, and the guard that keeps C++ exceptions from crossing into the interpreter.

#include <Python.h>

#include <atomic>
#include <exception>
#include <new>
#include <string_view>

namespace vorn::python {

// A new str of core text. The core keeps its texts valid UTF-8; should one not be, every
// ill-formed sequence becomes U+FFFD instead of failing.
PyObject* text(std::string_view value);

// Raises TypeError "'<type>' object is not an instance of '<expected>'" ("'None' is not an
// instance of '<expected>'" for None).
void raise_not_instance(PyObject* received, std::string_view expected);

// Adds the note "while processing '<parameter>'" to the exception being raised. The exception
// keeps its class and message; if the note cannot be added, the original exception stays.
void note_parameter(const char* parameter);

// Imports `vorn._enums`, looks up `enum_name` there and calls it with a new str of `value`.
// Any error of the import, the lookup or the call is left set and null is returned.
PyObject* python_enum_value(const char* enum_name, std::string_view value);

// Sets the Python error for a C++ exception that reached the module boundary.
void raise_from_current_exception();

// Runs `body`, turning a C++ exception into a Python error and `failure`.
template <typename Body, typename Result = decltype(std::declval<Body&>()())>
Result guarded(Body&& body, Result failure) noexcept {
  try {
    return body();
  } catch (...) {
    raise_from_current_exception();
  }
  return failure;
}

// A process-wide object (an exception type, a class) created on first use. Creation runs with
// the interpreter lock held; should two threads of a free-threaded interpreter race, the first
// stored object wins and the other is dropped, so every caller sees the same object.
template <typename Create>
PyObject* created_once(std::atomic<PyObject*>& slot, Create&& create) {
  if (PyObject* existing = slot.load(std::memory_order_acquire)) return existing;
  PyObject* made = create();
  if (made == nullptr) return nullptr;
  PyObject* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  Py_DECREF(made);
  return expected;
}

// A C function of another signature in the slot of a method or type table.
template <typename Function>
PyCFunction as_cfunction(Function function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}
template <typename Function>
void* as_slot(Function function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace vorn::python
