// Stream decoding over the loaded values: the filter chain of a stream's dictionary, run by the
// reader's own filters.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/reader.hpp"
#include "platform/reader_filters.hpp"

namespace vorn::platform {
namespace {

// References followed inside /Filter and /DecodeParms before the decoder gives up.
constexpr int kMaxFilterHops = 64;

// Resolves a chain of references to the value it ends at; null when a lookup gives null or when
// the value is still a reference after `kMaxFilterHops` hops, so reference loops end.
const PdfObject* follow(const ReaderDocument& document, const PdfObject* object) {
  for (int hop = 0; object != nullptr && object->is_reference(); ++hop) {
    if (hop == kMaxFilterHops) {
      return nullptr;
    }
    object = document.find(*object->as_reference());
  }
  return object;
}

// One decoding stage: the filter's name as written, the filter it maps to, and its resolved
// parameters; compared whole by `decodes_alike`.
struct ChainStep {
  std::string name;
  filters::Filter filter;
  filters::DecodeParameters parameters;

  friend bool operator==(const ChainStep&, const ChainStep&) = default;
};

// Anything but a dictionary, after following references, yields all defaults.
filters::DecodeParameters parameters_of(const ReaderDocument& document, const PdfObject* object) {
  filters::DecodeParameters p;
  const PdfObject* resolved = follow(document, object);
  const PdfDictionary* dictionary = resolved != nullptr ? resolved->as_dictionary() : nullptr;
  if (dictionary == nullptr) {
    return p;
  }
  // A missing entry, or one that is not an integer (a real such as 2.0 included), takes the
  // fallback.
  auto integer = [&](std::string_view key, std::int64_t fallback) {
    const PdfObject* value = follow(document, dictionary->find(key));
    return value != nullptr && value->as_integer() ? *value->as_integer() : fallback;
  };
  p.predictor = integer("Predictor", 1);
  p.colors = integer("Colors", 1);
  p.bits_per_component = integer("BitsPerComponent", 8);
  p.columns = integer("Columns", 1);
  p.early_change = integer("EarlyChange", 1);
  const PdfObject* name = follow(document, dictionary->find("Name"));
  if (name != nullptr && name->as_name() != nullptr) {
    p.crypt_name = *name->as_name();
  }
  return p;
}

std::expected<std::vector<ChainStep>, ReaderError> filter_chain(const ReaderDocument& document,
                                                                const PdfDictionary& dictionary) {
  std::vector<ChainStep> chain;
  const PdfObject* filter = follow(document, dictionary.find("Filter"));
  // A missing or null /Filter means no filters, as does an empty array: the stored data is used as
  // it is.
  if (filter == nullptr || filter->is_null()) {
    return chain;
  }
  std::vector<const PdfObject*> names;
  if (filter->as_name() != nullptr) {
    names.push_back(filter);
  } else if (const PdfArray* array = filter->as_array()) {
    for (const PdfObject& item : *array) {
      names.push_back(follow(document, &item));
    }
  } else {
    return std::unexpected(filters::decode_failure("invalid /Filter value"));
  }
  const PdfObject* parms = follow(document, dictionary.find("DecodeParms"));
  const PdfArray* parms_array = parms != nullptr ? parms->as_array() : nullptr;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Elements are checked only here, after following references, so one non-name element fails
    // the whole chain.
    if (names[i] == nullptr || names[i]->as_name() == nullptr) {
      return std::unexpected(filters::decode_failure("invalid /Filter value"));
    }
    // With an array of /DecodeParms, filter i takes element i, or none past its end; any other
    // value, such as one dictionary, goes to every filter, so /Filter [/A /B] applies that
    // dictionary to both.
    const PdfObject* p =
        parms_array != nullptr ? (i < parms_array->size() ? &(*parms_array)[i] : nullptr) : parms;
    const std::string& name = *names[i]->as_name();
    chain.push_back({name, filters::filter_from_name(name), parameters_of(document, p)});
  }
  return chain;
}

// Runs the filter chain of `stream`. With `prefix`, the last filter gives only that many bytes
// (stopping early where it can) and stored data without filters is cut to it. `decoded` counts
// the bytes that the filters produced.
std::expected<PartialDecode, ReaderError> run_chain(const ReaderDocument& document,
                                                    const PdfStream& stream, std::uint64_t cap,
                                                    bool stop_at_image,
                                                    std::optional<std::uint64_t> prefix = {},
                                                    std::uint64_t* decoded = nullptr) {
  auto chain = filter_chain(document, stream.dictionary);
  if (!chain) {
    return std::unexpected(chain.error());
  }
  PartialDecode result;
  // The first filter reads the stored data in place; each later one reads its predecessor's
  // output, so at most two stages' data are held at once, each within the cap.
  std::string current;
  std::string_view input = stream.data();
  bool copied = false;
  for (std::size_t i = 0; i < chain->size(); ++i) {
    const ChainStep& step = (*chain)[i];
    // The first image filter and every filter after it are left undone and listed by name; the
    // data is what the earlier filters produced.
    if (stop_at_image && step.filter == filters::Filter::Image) {
      for (std::size_t k = i; k < chain->size(); ++k) {
        result.remaining_filters.push_back((*chain)[k].name);
      }
      break;
    }
    filters::DecodeParameters parameters = step.parameters;
    if (step.filter == filters::Filter::Crypt && document.decryption()) {
      // The reader decrypted the stored data while loading, crypt filters included.
      parameters.crypt_name = "Identity";
    }
    // Only the last filter decodes a prefix; earlier ones decode in full within the cap.
    auto next = prefix && i + 1 == chain->size()
                    ? filters::apply_filter_prefix(step.filter, step.name, input, parameters,
                                                   *prefix, cap)
                    : filters::apply_filter(step.filter, step.name, input, parameters, cap);
    if (!next) {
      return std::unexpected(next.error());
    }
    // Every stage's output is added, intermediate ones included: stages of 300 and then 1000 bytes
    // count 1300.
    if (decoded != nullptr) *decoded += next->size();
    current = std::move(*next);
    input = current;
    copied = true;
  }
  // No filter ran (an empty chain, or an image filter first): the data is cut to the prefix before
  // the cap check, so 1000 stored bytes with prefix 10 and cap 100 give 10 bytes and no error.
  if (!copied) {
    if (prefix) input = input.substr(0, *prefix);
    if (input.size() > cap) {
      return std::unexpected(filters::size_limit_error(cap));
    }
    current.assign(input);
  }
  result.data = std::move(current);
  return result;
}

}  // namespace

std::expected<std::string, ReaderError> ReaderDocument::decode_stream(
    const PdfStream& stream, std::uint64_t max_decoded_size) const {
  // Every filter runs, image filters included.
  auto decoded = run_chain(*this, stream, max_decoded_size, false);
  if (!decoded) {
    return std::unexpected(decoded.error());
  }
  return std::move(decoded->data);
}

bool ReaderDocument::decodes_alike(const PdfStream& a, const PdfStream& b) const {
  // The byte comparison comes first; chains are compared after resolving references, so distinct
  // references to equal parameters match, while a chain that fails to build makes the pair unlike
  // even when both fail alike.
  if (a.data() != b.data()) return false;
  const auto first = filter_chain(*this, a.dictionary);
  const auto second = filter_chain(*this, b.dictionary);
  return first && second && *first == *second;
}

std::expected<DecodedPrefix, ReaderError> ReaderDocument::decode_stream_prefix(
    const PdfStream& stream, std::uint64_t prefix, std::uint64_t max_decoded_size) const {
  DecodedPrefix result;
  // `result.decoded` gets the bytes the filters produced on the way, which can exceed the prefix
  // returned.
  auto decoded = run_chain(*this, stream, max_decoded_size, false, prefix, &result.decoded);
  if (!decoded) {
    return std::unexpected(decoded.error());
  }
  result.data = std::move(decoded->data);
  return result;
}

std::expected<PartialDecode, ReaderError> ReaderDocument::decode_stream_partially(
    const PdfStream& stream, std::uint64_t max_decoded_size) const {
  return run_chain(*this, stream, max_decoded_size, true);
}

}  // namespace vorn::platform
