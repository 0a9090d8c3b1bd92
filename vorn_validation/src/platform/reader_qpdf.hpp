#pragma once

// The qpdf of one load: its creation (warnings silenced, recovery only in a lenient load), the
// process-wide registration of the reader's own stream filters with qpdf, which hold what qpdf
// decodes while loading to the cap of the load running on this thread, and the readings of
// qpdf's errors, warnings and object ids that the load needs.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "platform/reader_error.hpp"

namespace vorn::platform::qpdf_setup {

inline constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();

// State of the load running on this thread: the cap for the streams qpdf decodes itself and
// whether one of them hit it (the load then fails with the size-limit error), and whether an
// allocation failed where qpdf would have taken its exception for a fault of the stream (the
// load then ends with `std::bad_alloc`).
struct LoadState {
  std::uint64_t cap = kNoCap;
  bool size_limit_hit = false;
  bool allocation_failed = false;
};

// Makes its state the one of the load running on this thread while it lives.
class LoadScope {
 public:
  explicit LoadScope(std::uint64_t cap);
  ~LoadScope();
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
  bool size_limit_hit() const { return state_.size_limit_hit; }
  bool allocation_failed() const { return state_.allocation_failed; }
  std::uint64_t cap() const { return state_.cap; }

 private:
  LoadState state_;
  LoadState* previous_;
};

// Whether a stream that qpdf decoded in the load running on this thread hit its cap.
bool load_size_limit_hit();

// Sets up qpdf's process-wide state once, at the first load rather than at program start (a
// process that never loads pays nothing): the reader's filters in qpdf's filter registry and qpdf's
// default logger. Every qpdf is made by `make_qpdf`, which calls this before anything else, so
// loads on several threads meet a registry that is complete and no longer written.
void set_up_qpdf_once();

// The qpdf of one load. Each load has its own, and loads on several threads create and destroy
// theirs side by side: qpdf's destructor disconnects and frees only the objects of its own
// instance (the replacement value it gives them is a shared immutable object, taken through a
// thread-safe static and atomic reference counts).
struct QpdfOwner {
  std::shared_ptr<QPDF> qpdf;
  void release() { qpdf.reset(); }
};

// A qpdf that discards its messages and warnings and attempts recovery only when not `strict`.
std::shared_ptr<QPDF> make_qpdf(bool strict);

// A reader error of `kind` whose decompression cause is `Failed`.
ReaderError error_of(ReaderError::Kind kind, std::string message);
// The reader error of a qpdf exception: a password, damaged-file or other error.
ReaderError error_from_exception(const QPDFExc& e);

// The id of qpdf's object, nothing for numbers and generations out of range.
std::optional<PdfObjectId> id_of(QPDFObjGen og);
// The bytes of a name without its leading slash.
std::string name_bytes(QPDFObjectHandle& h);
// The integer under `key`, or `fallback`.
std::int64_t integer_entry(QPDFObjectHandle dictionary, const char* key, std::int64_t fallback);

// Whether qpdf dropped a value nested deeper than it reads (it then reads the object holding it
// as null); its warning is the only sign of it.
bool refuses_deep_nesting(const QPDFExc& warning);

// Whether qpdf is rebuilding its cross-reference table from the objects it finds in the file (a
// lenient load does so, once, when the table fails it); from then on it reads every object by
// the rebuilt table. Its warning is the only sign of it.
bool rebuilds_xref_table(const QPDFExc& warning);

// What qpdf went through to recover the length of a stream, as one warning tells it (its
// warnings are the only sign of it): a recovery that begins walks qpdf's whole cross-reference
// table (when it finds data; counted for each, as qpdf 12 walks it before it may still read the
// data as empty), and one that ends tells how many bytes it searched: the recovered length, or,
// when it found nothing, everything from the data's start to the end of `input` (unless the
// data start at an "endstream" or "endobj"). `header_offset`: where qpdf's positions start in
// `input`.
struct RecoveryWork {
  std::uint64_t table_walks = 0;
  std::uint64_t bytes = 0;
};
RecoveryWork stream_recovery_work(const QPDFExc& warning, std::string_view input,
                                  std::uint64_t header_offset);

// The bytes that qpdf read of a string it found open at the end of `input`, as one warning of
// its reading of the input tells it (its warning is the only sign of it): from the string's
// "(" or "<" to the end of the input. 0 for any other warning.
std::uint64_t open_string_bytes(const QPDFExc& warning, std::string_view input,
                                std::uint64_t header_offset);

// Whether qpdf took a failed allocation for a fault of what it read (it decodes stream data
// under a handler of every exception, and warns with the exception's text); its warning is the
// only sign of it.
bool reports_allocation_failure(const QPDFExc& warning);

// Whether reading an object raised warnings; `message` is the text of the one naming the object,
// else of the first. qpdf names the object in the warning for damaged syntax, but not when its
// parser fails otherwise (an integer beyond 64 bits): that warning only says "object n/g: error
// reading object" in its text.
bool has_warning(const std::vector<QPDFExc>& warnings, std::string& message);

}  // namespace vorn::platform::qpdf_setup
