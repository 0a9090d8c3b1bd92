/*
 * Finds breaches of object limits (integer and real ranges, string and name lengths, array and
 * dictionary sizes) in one object and files each breach under the object's id in the
 * SyntaxSummary. Two walks feed it. The raw parser walk counts findings per slot of a RawFindings
 * through the kLimitsJudge callbacks, and `collect_value_findings` then turns each count into that
 * many id entries. The walk over a loaded reader object appends ids directly and sets neither
 * hexadecimal flag, which only the raw walk reports.
 */
#include "document/object_limits.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::syntax {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;

void record_name_length(ObjectLimitsSummary& summary, PdfObjectId id, std::uint64_t length) {
  // Each breach adds one more copy of `id`, so the list's length counts breaches, not objects.
  if (object_limits::name_too_long(length)) summary.overlong_names.push_back(id);
}

// The slots of the raw findings: one per list of the summary, and the two hexadecimal flags.
enum Slot : std::size_t {
  // The slots number from 0 in declaration order and index `RawFindings::counts`; the first nine
  // match the lists filled in `collect_value_findings`.
  kOutOfRangeIntegers,
  kOutOfRangeReals,
  kOutOfRangeRealsPdfa2,
  kUnderflowRealsPdfa2,
  kOverlongStrings,
  kOverlongStringsPdfa2,
  kOverlongNames,
  kOversizedArrays,
  kOversizedDictionaries,
  // These last two slots only raise summary flags and fill no list.
  kOddHexStrings,
  kNonHexCharacters,
};
// Keeps every slot index inside the counts array.
static_assert(kNonHexCharacters < RawFindings::kSlots);

void judge_scalar(const RawValue& value, RawFindings& findings) {
  auto& counts = findings.counts;
  switch (value.kind()) {
    case RawValue::Kind::Integer:
      if (object_limits::integer_out_of_range(*value.get<RawInteger>()))
        ++counts[kOutOfRangeIntegers];
      break;
    case RawValue::Kind::Real: {
      // One real can break several limits at once; each verdict flag adds to its own slot.
      const auto verdict = object_limits::judge_real(*value.get<double>());
      counts[kOutOfRangeReals] += verdict.out_of_range ? 1 : 0;
      counts[kOutOfRangeRealsPdfa2] += verdict.out_of_range_pdfa_2 ? 1 : 0;
      counts[kUnderflowRealsPdfa2] += verdict.underflow_pdfa_2 ? 1 : 0;
      break;
    }
    case RawValue::Kind::Name:
      if (object_limits::name_too_long(value.get<RawValue::Name>()->bytes.size()))
        ++counts[kOverlongNames];
      break;
    case RawValue::Kind::String: {
      const auto& string = *value.get<RawValue::String>();
      // The string's `decoded_length` is judged against both the general bound and the PDF/A-2
      // bound.
      const auto verdict = object_limits::judge_string_length(string.decoded_length);
      counts[kOverlongStrings] += verdict.overlong ? 1 : 0;
      counts[kOverlongStringsPdfa2] += verdict.overlong_pdfa_2 ? 1 : 0;
      // Only hexadecimal strings are checked for an odd digit count and for characters that are
      // not hex digits.
      if (string.is_hex) {
        if (string.hex_count % 2 != 0) ++counts[kOddHexStrings];
        if (!string.contains_only_hex) ++counts[kNonHexCharacters];
      }
      break;
    }
    case RawValue::Kind::Other:
      // An integer too large to hold is out of range all the more.
      if (value.get<RawValue::Other>()->integer_too_large) ++counts[kOutOfRangeIntegers];
      break;
    // Container sizes are judged in `judge_container`, which receives each size from the parser.
    case RawValue::Kind::Array:
    case RawValue::Kind::Dictionary:
    case RawValue::Kind::Null:
    case RawValue::Kind::Boolean:
    case RawValue::Kind::Reference: break;
  }
}

void judge_container(RawValue::Kind kind, std::uint64_t size, RawFindings& findings) {
  // The test is strictly greater, so an array of exactly kMaxArrayLength elements passes.
  if (kind == RawValue::Kind::Array && size > object_limits::kMaxArrayLength)
    ++findings.counts[kOversizedArrays];
  if (kind == RawValue::Kind::Dictionary && size > object_limits::kMaxDictionaryEntries)
    ++findings.counts[kOversizedDictionaries];
}

// The callback pair handed to every raw walk in this file: scalars to `judge_scalar`, container
// sizes to `judge_container`.
constexpr RawJudge kLimitsJudge{judge_scalar, judge_container};

}  // namespace

RawFindings judge_raw_value(RawParser& parser) {
  return parser.judge_value(0, kLimitsJudge);
}

std::optional<RawValueSketch> skim_and_judge_raw_value(RawParser& parser,
                                                       const std::vector<std::string_view>& keys,
                                                       RawFindings& findings) {
  // The same judge, but the parser also receives `keys` and fills the caller's `findings`; the
  // optional sketch it returns is passed on unchanged.
  return parser.skim_and_judge_value(0, keys, kLimitsJudge, findings);
}

void collect_value_findings(const RawFindings& findings, PdfObjectId id, SyntaxSummary& summary) {
  auto& limits = summary.object_limits;
  // Pairs each list slot with its destination list; the hexadecimal slots are left out because
  // they only set flags.
  const std::pair<Slot, std::vector<PdfObjectId>*> lists[] = {
      {kOutOfRangeIntegers, &limits.out_of_range_integers},
      {kOutOfRangeReals, &limits.out_of_range_reals},
      {kOutOfRangeRealsPdfa2, &limits.out_of_range_reals_pdfa_2},
      {kUnderflowRealsPdfa2, &limits.underflow_reals_pdfa_2},
      {kOverlongStrings, &limits.overlong_strings},
      {kOverlongStringsPdfa2, &limits.overlong_strings_pdfa_2},
      {kOverlongNames, &limits.overlong_names},
      {kOversizedArrays, &limits.oversized_arrays},
      {kOversizedDictionaries, &limits.oversized_dictionaries},
  };
  // One entry per finding: the lists say how often each limit is broken, all under `id`.
  for (const auto& [slot, list] : lists) list->insert(list->end(), findings.counts[slot], id);
  // Any count above zero sets the flag; a later object with no such finding never clears it.
  if (findings.counts[kOddHexStrings] != 0) summary.has_odd_hex_string = true;
  if (findings.counts[kNonHexCharacters] != 0) summary.has_non_hex_character = true;
}

namespace {

// One step of the reader walk: a value to judge, or a dictionary whose own size finding is
// due once its entries are done.
struct ReaderStep {
  // Each step sets exactly one of the two pointers: a value to judge, or a dictionary whose size
  // is due.
  const PdfObject* object = nullptr;
  const PdfDictionary* finished_dictionary = nullptr;
};

void push_dictionary(std::vector<ReaderStep>& stack, const PdfDictionary& dictionary) {
  // The marker is pushed first, so it is popped only after every entry above it has been walked.
  stack.push_back({nullptr, &dictionary});
  const auto& entries = dictionary.entries();
  // Entries go on in reverse so the stack pops them in their stored order.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    stack.push_back({&it->value, nullptr});
}

// An explicit stack instead of recursion, so deep nesting costs heap space and no call frames.
void walk_reader(std::vector<ReaderStep> stack, PdfObjectId id, SyntaxSummary& summary) {
  auto& limits = summary.object_limits;
  while (!stack.empty()) {
    const ReaderStep step = stack.back();
    stack.pop_back();
    if (step.finished_dictionary != nullptr) {
      const auto& entries = step.finished_dictionary->entries();
      // Entries whose value is null are left out of the count before it is compared with
      // kMaxDictionaryEntries.
      const auto non_null =
          std::count_if(entries.begin(), entries.end(),
                        [](const PdfDictionary::Entry& e) { return !e.value.is_null(); });
      if (static_cast<std::uint64_t>(non_null) > object_limits::kMaxDictionaryEntries)
        limits.oversized_dictionaries.push_back(id);
      continue;
    }
    const PdfObject& object = *step.object;
    switch (object.kind()) {
      case PdfObject::Kind::Integer:
        if (object_limits::integer_out_of_range(*object.as_integer()))
          limits.out_of_range_integers.push_back(id);
        break;
      case PdfObject::Kind::Real:
        // Judged in double precision, exactly like a real of the raw walk.
        record_real(limits, id, *object.as_real());
        break;
      case PdfObject::Kind::Name: record_name_length(limits, id, object.as_name()->size()); break;
      case PdfObject::Kind::String:
        // The string's stored byte length is what gets judged.
        record_string_length(limits, id, object.as_string()->size());
        break;
      case PdfObject::Kind::Array: {
        const auto& array = *object.as_array();
        // The array's own size is judged first; its elements are then queued in reverse, so they
        // are visited in order.
        if (array.size() > object_limits::kMaxArrayLength) limits.oversized_arrays.push_back(id);
        for (auto it = array.rbegin(); it != array.rend(); ++it) stack.push_back({&*it, nullptr});
        break;
      }
      case PdfObject::Kind::Dictionary: push_dictionary(stack, *object.as_dictionary()); break;
      // A stream is judged through its dictionary alone; its data is not inspected.
      case PdfObject::Kind::Stream: push_dictionary(stack, object.as_stream()->dictionary); break;
      case PdfObject::Kind::Null:
      case PdfObject::Kind::Boolean:
      // References are not followed, so only values held directly inside this object are judged.
      case PdfObject::Kind::Reference: break;
    }
  }
}

}  // namespace

void collect_reader_value_findings(const PdfObject& object, PdfObjectId id,
                                   SyntaxSummary& summary) {
  // The walk starts with one step holding the whole object.
  walk_reader({ReaderStep{&object, nullptr}}, id, summary);
}

}  // namespace vorn::syntax
