#pragma once

// The seven classes of the module: `SafetyLimits`, which Python code builds and changes, and
// the read-only result classes that wrap the core's values. Each class is a heap type named
// "vorn.<name>", the name users import it by (help() shows it so), created on first use and kept
// for the life of the process; the accessors below return a borrowed type, or null with the
// Python error set. Every class pickles and copies (pickling.hpp).

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "document/limits.hpp"
#include "engine/report.hpp"

namespace vorn::python {

PyTypeObject* safety_limits_type();
PyTypeObject* pdf_object_id_type();
PyTypeObject* validation_failure_type();
PyTypeObject* validation_counts_type();
PyTypeObject* validation_check_counts_type();
PyTypeObject* pdf_document_type();
PyTypeObject* validation_report_type();

// A new `ValidationReport` that takes over the core report; null with the error set.
PyObject* new_validation_report(ValidationReport report);

// What a `PdfDocument` object holds: the four facts callers see, copied from the core summary.
struct DocumentFacts {
  std::string version;
  bool encrypted = false;
  std::uint64_t page_count = 0;
  std::uint64_t object_count = 0;
};
DocumentFacts document_facts(const PdfDocument& document);

// Raises RuntimeError "Already mutably borrowed": a `SafetyLimits` cannot be read while a
// setter stores into it.
void raise_mutably_borrowed();

// A shared hold on a `SafetyLimits` object for the length of one call. Holding fails while a
// setter holds the object exclusively; the object stays referenced while held.
class SharedLimits {
 public:
  SharedLimits() = default;
  SharedLimits(const SharedLimits&) = delete;
  SharedLimits& operator=(const SharedLimits&) = delete;
  ~SharedLimits();

  // `object` must be a `SafetyLimits` instance. False when it is held exclusively.
  bool hold(PyObject* object);
  const SafetyLimits& limits() const;

 private:
  PyObject* object_ = nullptr;
};

}  // namespace vorn::python
