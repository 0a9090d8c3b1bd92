#pragma once

// A Python object that embeds one plain C++ value: the instances of the read-only result
// classes. The value is built in place when the object is made and destroyed with it.

#include <Python.h>

#include <new>
#include <utility>

namespace vorn::python {

template <typename T>
struct Boxed {
  PyObject_HEAD T value;
};

// The value of `self`, which must be an instance of a class whose objects box a T.
template <typename T>
T& value_of(PyObject* self) {
  return reinterpret_cast<Boxed<T>*>(self)->value;
}

// The deallocator of such a class (a heap type: each instance holds a reference to it).
template <typename T>
void boxed_dealloc(PyObject* self) {
  value_of<T>(self).~T();
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// A new instance of `type` holding `value`; null with the error set, also for a null `type`
// (whose creation failed and left its error).
template <typename T>
PyObject* box(PyTypeObject* type, T value) {
  if (type == nullptr) return nullptr;
  PyObject* self = type->tp_alloc(type, 0);
  if (self == nullptr) return nullptr;
  new (&value_of<T>(self)) T(std::move(value));
  return self;
}

}  // namespace vorn::python
