#pragma once

// How the seven classes pickle and copy: pickle, copy.copy and copy.deepcopy all ask an object
// for its __reduce__, which tells how to make an equal one.
//
// A `SafetyLimits` reduces to its class, called without arguments, and its twelve limits by
// name, which the unpickler then stores through the setters: the copy is made as a caller makes
// one and starts free of holds. Reducing reads the limits as a getter does, so it succeeds while
// a validation holds the object and fails only while a setter stores into it.
//
// The result classes cannot be constructed. Each reduces to the module's private `_restore`
// (restore_function) with its class and a state of ints, bools, texts and nested tuples:
//   PdfObjectId            (object_number, generation)
//   ValidationFailure      (rule_id, message, object id state or None, category value)
//   ValidationCounts       (total, passed, failed)
//   ValidationCheckCounts  (failed,)
//   PdfDocument            (version, encrypted, page_count, object_count)
//   ValidationReport       (source or None, profile code, is_compliant, rules state,
//                           checks state, document state, tuple of failure states)
// The core's texts travel as bytes, so a copy holds the very bytes of the original (also a
// source path that is not UTF-8). A copied report keeps of the document summary the four facts
// that its `document` shows; nothing Python reads of a report comes from the rest.

#include <Python.h>

namespace vorn::python {

// The documentation of each __reduce__, as the interpreter's own.
inline constexpr const char* kReduceDoc = "Helper for pickle.";

// __reduce__ of `SafetyLimits`; RuntimeError "Already mutably borrowed" while a setter stores.
PyObject* reduce_limits(PyObject* self, PyObject* unused);

// __reduce__ of the six result classes.
PyObject* reduce_result(PyObject* self, PyObject* unused);

// `_vorn._restore(cls, state, /)`, which makes a result object from its class and state (a
// state that does not fit the class is a TypeError). Created once and kept for the life of the
// process; null with the error set.
PyObject* restore_function();

}  // namespace vorn::python
