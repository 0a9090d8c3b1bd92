#include "document/load.hpp"

#include <limits>
#include <utility>

#include "document/catalog.hpp"
#include "document/repair.hpp"
#include "document/summary.hpp"
#include "document/syntax_inspection.hpp"

namespace vorn::model {

using platform::ReaderDocument;
using platform::ReaderError;
using platform::ReaderLoadOptions;

platform::ReaderLoadOptions strict_load_options(const SafetyLimits& limits) {
  ReaderLoadOptions options;
  options.strict = true;
  options.max_decoded_stream_size = limits.max_decoded_stream_size;
  return options;
}

std::expected<ReaderDocument, ReaderError> load_with_platform_reader(
    std::string_view bytes, const ReaderLoadOptions& options) {
  return ReaderDocument::load(bytes, options);
}

PdfResult<ReaderDocument> load_document(std::string_view bytes, const SafetyLimits& limits,
                                        const RawScanIndex& raw_scan) {
  return load_document(bytes, limits, raw_scan, load_with_platform_reader);
}

PdfResult<ReaderDocument> load_document(std::string_view bytes, const SafetyLimits& limits,
                                        const RawScanIndex& raw_scan,
                                        const ReaderLoadFunction& load) {
  auto loaded = load_document_with_positions(bytes, limits, raw_scan, load);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(loaded->document);
}

namespace {

// How many walks of a table as large as `max_object_count` qpdf's recoveries of stream lengths
// may make in one load.
constexpr std::uint64_t kRecoveryWalks = 64;
// The bytes of strings left open to the end of the input that qpdf may read in one load: this
// many times the input, plus a base.
constexpr std::uint64_t kOpenStringInputs = 4;
constexpr std::uint64_t kOpenStringBase = std::uint64_t{64} << 20;
// The bytes of strings and long names the loaded values may hold: this many times the input and
// its decoded object streams (where they are read from), plus a base.
constexpr std::uint64_t kHeldStringSources = 2;
constexpr std::uint64_t kHeldStringBase = std::uint64_t{64} << 20;
// The bytes of objects that the reader's own parser may read in one load: this many times the
// input and its decoded object streams, plus a base.
constexpr std::uint64_t kReadInputs = 4;
constexpr std::uint64_t kReadBase = std::uint64_t{64} << 20;

// The in-use cross-reference entries that may name objects written nowhere: qpdf reads each as
// null at a cost of its own (a few microseconds and some hundred bytes), and a table of a
// million of them fits in a few kilobytes. A damaged table whose objects stand elsewhere does
// not count, nor does a sane file, whatever its size: the ceiling holds under lifted limits.
constexpr std::uint64_t kUnwrittenEntriesCeiling = 65536;

// Tables of fewer entries cost too little to open to guess whether the strict load fails.
constexpr std::uint64_t kStandInEntries = 65536;
constexpr std::uint64_t kStandInShare = 8;

PdfResult<LoadedDocument> load_with_attempts(std::string_view bytes,
                                             const RawScanIndex& scan,
                                             const ReaderLoadOptions& strict,
                                             const ReaderLoadFunction& load);
bool strict_load_likely_fails(std::string_view bytes, const RawScanIndex& scan);

}  // namespace

PdfResult<LoadedDocument> load_document_with_positions(std::string_view bytes,
                                                       const SafetyLimits& limits,
                                                       const RawScanIndex& raw_scan,
                                                       const ReaderLoadFunction& load) {
  // The reader allocates per object and per value: a file that declares too many objects, or
  // an object whose value holds too many values, is refused before it runs.
  if (auto within = raw_scan.enforce_object_limit(limits); !within)
    return std::unexpected(within.error());

  // Values inside object streams are counted once the reader has decoded such a stream, before
  // it parses them; a refusal ends the load at once, whichever attempt met it.
  //
  // The values of all objects together are held to memory in proportion to the input: a
  // document that holds more values than `max_object_count` must keep their estimated cost
  // within six times the input plus 128 MiB (a file of tiny containers costs the reader about
  // 30 bytes per input byte, object streams can decompress to far more than the input). Beyond
  // that the load ends with an error that names this bound; under the unlimited limits, never.
  std::optional<PdfError> refusal;
  ReaderLoadOptions strict = strict_load_options(limits);
  strict.view_input = true;
  strict.read_again = true;
  strict.max_unwritten_entries = kUnwrittenEntriesCeiling;
  if (limits.max_object_count != std::numeric_limits<std::uint64_t>::max()) {
    constexpr std::uint64_t kHeldBase = std::uint64_t{128} << 20;
    constexpr std::uint64_t kAll = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t input = bytes.size();
    strict.max_held_values = limits.max_object_count;
    strict.max_held_bytes = input > (kAll - kHeldBase) / 6 ? kAll : 6 * input + kHeldBase;
    // qpdf's recoveries of stream lengths each walk its whole table: 64 walks of a table as
    // large as the limit allows (bytes searched count one each) cost well under a second.
    strict.max_recovery_work = limits.max_object_count > kAll / kRecoveryWalks
                                   ? kAll
                                   : kRecoveryWalks * limits.max_object_count;
    // qpdf reads each string left open to the end of the input (from its start to the end)
    // again for every object it reads inside it: four times the input covers a few such
    // strings read over the whole input in one load, 64 MiB many of them in a small file; at
    // qpdf's ~150 MB/s that stays well under a second for inputs up to a few megabytes.
    strict.max_open_string_bytes = input > (kAll - kOpenStringBase) / kOpenStringInputs
                                       ? kAll
                                       : kOpenStringInputs * input + kOpenStringBase;
    // Every string a sane file holds is a copy of its own range of the input or of a decoded
    // object stream: twice those bytes leaves room, and keeps objects written inside one
    // another's strings from costing the square of the input.
    strict.held_string_inputs = kHeldStringSources;
    strict.held_string_base = kHeldStringBase;
    // The reader reads each object of a sane file once, so its reading stays within the input
    // and the decoded object streams (four times leaves room); objects written inside one
    // another's strings would each be read to the end of those strings, by the reader and again
    // by qpdf: the square of the input. The members of an object stream are counted before qpdf
    // reads them, which it does all at once.
    strict.read_inputs = kReadInputs;
    strict.read_base = kReadBase;
    strict.check_object_stream = [&limits, &refusal](std::string_view data, std::uint64_t first,
                                                     std::uint64_t count) {
      if (syntax::object_stream_over_budget_values(data, first, count, limits))
        refusal = syntax::object_values_over_budget(limits);
      return !refusal;
    };
  }
  // A value nested deeper than the reader keeps ends the load too: another attempt could only
  // read the document without the object that holds it.
  std::optional<ReaderError> too_deep;
  const ReaderLoadFunction checked_load =
      [&](std::string_view attempt_bytes,
          const ReaderLoadOptions& options) -> std::expected<ReaderDocument, ReaderError> {
    if (refusal) return std::unexpected(ReaderError{ReaderError::Kind::Refused, {}, "refused"});
    if (too_deep) return std::unexpected(*too_deep);
    auto document = load(attempt_bytes, options);
    if (!document && document.error().kind == ReaderError::Kind::TooManyValues)
      refusal = PdfError::bound_exceeded(
          "values held by the loaded objects", limits.max_object_count,
          "max_object_count, with their memory past six times the input plus 128 MiB");
    if (!document && document.error().kind == ReaderError::Kind::RecoveryWork)
      refusal = PdfError::bound_exceeded(
          "cross-reference entries and bytes that qpdf went through to recover stream lengths",
          options.max_recovery_work, "64 x max_object_count");
    if (!document && document.error().kind == ReaderError::Kind::OpenStrings)
      refusal = PdfError::bound_exceeded(
          "bytes of strings left open to the end of the input that qpdf read",
          options.max_open_string_bytes, "4 x the input + 64 MiB");
    if (!document && document.error().kind == ReaderError::Kind::TooManyStringBytes)
      refusal = PdfError::bound_exceeded(
          "bytes of strings and long names held by the loaded objects", document.error().limit,
          "2 x the input and its decoded object streams + 64 MiB");
    if (!document && document.error().kind == ReaderError::Kind::TooManyBytesRead)
      refusal = PdfError::bound_exceeded(
          "bytes of objects that the reader read", document.error().limit,
          "4 x the input and its decoded object streams + 64 MiB");
    if (!document && document.error().kind == ReaderError::Kind::UnwrittenEntries)
      refusal = PdfError::bound_exceeded(
          "cross-reference entries in use that name objects written nowhere",
          document.error().limit, "internal ceiling");
    if (!document && document.error().kind == ReaderError::Kind::NestingTooDeep)
      too_deep = document.error();
    return document;
  };
  auto loaded = load_with_attempts(bytes, raw_scan, strict, checked_load);
  if (refusal) return std::unexpected(std::move(*refusal));
  if (too_deep) return std::unexpected(PdfError::parse(std::move(*too_deep)));
  return loaded;
}

namespace {

// The attempts of the reader on the input and on the repaired copy, in their fixed order.
PdfResult<LoadedDocument> load_with_attempts(std::string_view bytes,
                                             const RawScanIndex& scan,
                                             const ReaderLoadOptions& strict,
                                             const ReaderLoadFunction& load) {
  ReaderLoadOptions lenient = strict;
  lenient.strict = false;
  // Loads of the input view its stream data there (the input outlives the preparation); the
  // repaired copy is dropped after the load, so loads of it copy what they keep.
  ReaderLoadOptions strict_copy = strict;
  ReaderLoadOptions lenient_copy = lenient;
  strict_copy.view_input = lenient_copy.view_input = false;
  const auto is_invalid_object = [](const ReaderError& error) {
    return error.kind == ReaderError::Kind::InvalidIndirectObject;
  };

  // The repaired copy only serves these attempts and is dropped when the load is over.
  const auto repaired = syntax::repair_for_reader(bytes, &scan);
  if (repaired) {
    const std::string_view copy = repaired->view();
    if (auto document = load(copy, strict_copy))
      return LoadedDocument{std::move(*document), repaired->positions()};
    if (syntax::header_is_offset(bytes)) {
      if (auto document = load(bytes, lenient)) return LoadedDocument{std::move(*document), {}};
      if (auto document = load(copy, lenient_copy))
        return LoadedDocument{std::move(*document), repaired->positions()};
      auto document = load(bytes, strict);
      if (document) return LoadedDocument{std::move(*document), {}};
      return std::unexpected(PdfError::parse(std::move(document.error())));
    }
    auto document = load(bytes, strict);
    if (document) return LoadedDocument{std::move(*document), {}};
    if (!is_invalid_object(document.error()))
      return std::unexpected(PdfError::parse(std::move(document.error())));
    if (auto lenient_document = load(bytes, lenient))
      return LoadedDocument{std::move(*lenient_document), {}};
    if (auto lenient_document = load(copy, lenient_copy))
      return LoadedDocument{std::move(*lenient_document), repaired->positions()};
    return std::unexpected(PdfError::parse(std::move(document.error())));
  }

  if (strict_load_likely_fails(bytes, scan)) {
    ReaderLoadOptions stand_in = lenient;
    stand_in.stand_in_for_strict = true;
    if (auto document = load(bytes, stand_in)) return LoadedDocument{std::move(*document), {}};
  }
  auto document = load(bytes, strict);
  if (document) return LoadedDocument{std::move(*document), {}};
  if (!is_invalid_object(document.error()))
    return std::unexpected(PdfError::parse(std::move(document.error())));
  if (auto lenient_document = load(bytes, lenient))
    return LoadedDocument{std::move(*lenient_document), {}};
  return std::unexpected(PdfError::parse(std::move(document.error())));
}

// Whether the strict load of an input that needs no repair is likely to fail on an object
// while qpdf's table is large: the cross-reference sections declare at least
// `kStandInEntries` objects, more than `kStandInShare` times the object headers written, and
// no object stream could hold the rest. Opening such a table twice (strict, then lenient) is
// the larger part of the load; a lenient load that stands in for the strict one opens it once,
// and gives the strict load's own document too where it finds the table's objects all readable
// as the strict load reads them (a table of mostly free rows). A wrong guess costs that lenient
// load's opening once more.
bool strict_load_likely_fails(std::string_view bytes, const RawScanIndex& scan) {
  const std::uint64_t declared = scan.declared_object_count();
  return declared >= kStandInEntries &&
         declared / kStandInShare > scan.object_header_count &&
         bytes.find("/ObjStm") == std::string_view::npos;
}

}  // namespace

PdfResult<void> enforce_object_limit(const ReaderDocument& document, const SafetyLimits& limits) {
  const std::uint64_t count = document.object_count();
  if (count > limits.max_object_count)
    return std::unexpected(PdfError::too_many_objects(count, limits.max_object_count));
  return {};
}

}  // namespace vorn::model

namespace vorn {

SyntaxSummary ValidationPreparation::with_syntax(std::string_view bytes,
                                                 const SafetyLimits& limits) const {
  // What the inspection reads again of the objects is let go when it ends.
  const platform::ObjectTable::Scope scope(document.objects());
  return syntax::inspect(document, raw_scan, bytes, limits, positions);
}

}  // namespace vorn
