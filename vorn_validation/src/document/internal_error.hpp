#pragma once

// The last guard of the core's entry operations. Errors travel as values and every call that
// input can make throw is guarded where it is made; an exception that still escapes is a fault
// not yet found. Rather than let it end the process (and with it the Python interpreter that
// called, with every other validation running there), the entry operation answers with a
// parse error whose text begins with "internal error: ". Known cases are never handled here.
// An allocation that fails is no fault of the code: wherever it happened (in our code, or in a
// library that the platform layer let it leave), it ends the call with `OutOfMemory`.

#include <exception>
#include <expected>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "document/error.hpp"

namespace vorn {

// The error that stands for an exception escaping the core: `Parse` carrying the text
// "internal error: " followed by `what`.
PdfError internal_error(std::string_view what);

// Runs `body` (which returns a `std::expected` whose error type can be built from a
// `PdfError`) and returns its result; any C++ exception that leaves `body` becomes the error
// of `internal_error`, but a `std::bad_alloc` the error `OutOfMemory`. An exception that is no
// `std::exception` gives "internal error: unknown exception".
template <typename Body>
auto catch_internal_errors(Body&& body) -> std::invoke_result_t<Body> {
  using Result = std::invoke_result_t<Body>;
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    return Result(std::unexpect, PdfError::out_of_memory());
  } catch (const std::exception& e) {
    return Result(std::unexpect, internal_error(e.what()));
  } catch (...) {
    return Result(std::unexpect, internal_error("unknown exception"));
  }
}

}  // namespace vorn
