#include "document/object_limits.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::syntax {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;

bool integer_out_of_range(RawInteger value) {
  return value < RawInteger{object_limits::kMinInteger} ||
         value > RawInteger{object_limits::kMaxInteger};
}

void record_name_length(ObjectLimitsSummary& summary, PdfObjectId id, std::uint64_t length) {
  if (length > object_limits::kMaxNameLength) summary.overlong_names.push_back(id);
}

// The effective entries of a raw dictionary: the last value of each key, in ascending key
// byte order.
std::vector<const RawValue*> effective_values(const RawValue::Dictionary& dictionary) {
  std::vector<std::pair<std::string_view, std::size_t>> keys;
  keys.reserve(dictionary.size());
  for (std::size_t i = 0; i < dictionary.size(); ++i) keys.emplace_back(dictionary[i].first, i);
  // Ascending key, and for equal keys ascending written position, so the last of a run wins.
  std::sort(keys.begin(), keys.end());
  std::vector<const RawValue*> values;
  values.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + 1 < keys.size() && keys[i + 1].first == keys[i].first) continue;
    values.push_back(&dictionary[keys[i].second].second);
  }
  return values;
}

}  // namespace

void collect_value_findings(const RawValue& value, PdfObjectId id, SyntaxSummary& summary) {
  auto& limits = summary.object_limits;
  std::vector<const RawValue*> stack{&value};
  while (!stack.empty()) {
    const RawValue* current = stack.back();
    stack.pop_back();
    switch (current->kind()) {
      case RawValue::Kind::Integer:
        if (integer_out_of_range(*current->get<RawInteger>()))
          limits.out_of_range_integers.push_back(id);
        break;
      case RawValue::Kind::Real:
        object_limits::record_real(limits, id, *current->get<double>());
        break;
      case RawValue::Kind::Name:
        record_name_length(limits, id, current->get<RawValue::Name>()->bytes.size());
        break;
      case RawValue::Kind::String: {
        const auto& string = *current->get<RawValue::String>();
        object_limits::record_string_length(limits, id, string.decoded_length);
        if (string.is_hex) {
          if (string.hex_count % 2 != 0) summary.has_odd_hex_string = true;
          if (!string.contains_only_hex) summary.has_non_hex_character = true;
        }
        break;
      }
      case RawValue::Kind::Array: {
        const auto& array = *current->get<RawValue::Array>();
        if (array.size() > object_limits::kMaxArrayLength) limits.oversized_arrays.push_back(id);
        for (auto it = array.rbegin(); it != array.rend(); ++it) stack.push_back(&*it);
        break;
      }
      case RawValue::Kind::Dictionary: {
        const auto values = effective_values(*current->get<RawValue::Dictionary>());
        const auto non_null = std::count_if(values.begin(), values.end(), [](const RawValue* v) {
          return v->kind() != RawValue::Kind::Null;
        });
        if (static_cast<std::uint64_t>(non_null) > object_limits::kMaxDictionaryEntries)
          limits.oversized_dictionaries.push_back(id);
        for (auto it = values.rbegin(); it != values.rend(); ++it) stack.push_back(*it);
        break;
      }
      case RawValue::Kind::Other:
        // An integer too large to hold is out of range all the more.
        if (current->get<RawValue::Other>()->integer_too_large)
          limits.out_of_range_integers.push_back(id);
        break;
      case RawValue::Kind::Null:
      case RawValue::Kind::Boolean:
      case RawValue::Kind::Reference: break;
    }
  }
}

namespace {

// One step of the reader walk: a value to judge, or a dictionary whose own size finding is
// due once its entries are done.
struct ReaderStep {
  const PdfObject* object = nullptr;
  const PdfDictionary* finished_dictionary = nullptr;
};

void push_dictionary(std::vector<ReaderStep>& stack, const PdfDictionary& dictionary) {
  stack.push_back({nullptr, &dictionary});
  const auto& entries = dictionary.entries();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    stack.push_back({&it->value, nullptr});
}

void walk_reader(std::vector<ReaderStep> stack, PdfObjectId id, SyntaxSummary& summary) {
  auto& limits = summary.object_limits;
  while (!stack.empty()) {
    const ReaderStep step = stack.back();
    stack.pop_back();
    if (step.finished_dictionary != nullptr) {
      const auto& entries = step.finished_dictionary->entries();
      const auto non_null =
          std::count_if(entries.begin(), entries.end(),
                        [](const PdfDictionary::Entry& e) { return !e.value.is_null(); });
      if (static_cast<std::uint64_t>(non_null) > object_limits::kMaxDictionaryEntries)
        limits.oversized_dictionaries.push_back(id);
      continue;
    }
    const PdfObject& object = *step.object;
    switch (object.kind()) {
      case PdfObject::Kind::Integer: {
        const auto value = *object.as_integer();
        if (value < object_limits::kMinInteger || value > object_limits::kMaxInteger)
          limits.out_of_range_integers.push_back(id);
        break;
      }
      case PdfObject::Kind::Real:
        // Judged in double precision, exactly like a real of the raw walk.
        object_limits::record_real(limits, id, *object.as_real());
        break;
      case PdfObject::Kind::Name: record_name_length(limits, id, object.as_name()->size()); break;
      case PdfObject::Kind::String:
        object_limits::record_string_length(limits, id, object.as_string()->size());
        break;
      case PdfObject::Kind::Array: {
        const auto& array = *object.as_array();
        if (array.size() > object_limits::kMaxArrayLength) limits.oversized_arrays.push_back(id);
        for (auto it = array.rbegin(); it != array.rend(); ++it) stack.push_back({&*it, nullptr});
        break;
      }
      case PdfObject::Kind::Dictionary: push_dictionary(stack, *object.as_dictionary()); break;
      case PdfObject::Kind::Stream: push_dictionary(stack, object.as_stream()->dictionary); break;
      case PdfObject::Kind::Null:
      case PdfObject::Kind::Boolean:
      case PdfObject::Kind::Reference: break;
    }
  }
}

}  // namespace

void collect_reader_value_findings(const PdfObject& object, PdfObjectId id,
                                   SyntaxSummary& summary) {
  walk_reader({ReaderStep{&object, nullptr}}, id, summary);
}

void collect_reader_dictionary_findings(const PdfDictionary& dictionary, PdfObjectId id,
                                        SyntaxSummary& summary) {
  std::vector<ReaderStep> stack;
  push_dictionary(stack, dictionary);
  walk_reader(std::move(stack), id, summary);
}

}  // namespace vorn::syntax
