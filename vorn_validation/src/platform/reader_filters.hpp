#pragma once

// Stream filters of the PDF reader, written over zlib and libbrotlidec only. Each filter takes
// the whole input of its stage and gives the whole output, held to a byte cap.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/reader_error.hpp"

namespace vorn::platform::filters {

// The /DecodeParms values the filters read, with their defaults.
struct DecodeParameters {
  std::int64_t predictor = 1;
  std::int64_t colors = 1;
  std::int64_t bits_per_component = 8;
  std::int64_t columns = 1;
  std::int64_t early_change = 1;
  // Crypt: the /Name entry ("Identity" when absent).
  std::string crypt_name = "Identity";

  friend bool operator==(const DecodeParameters&, const DecodeParameters&) = default;
};

enum class Filter : std::uint8_t {
  Flate,
  Lzw,
  AsciiHex,
  Ascii85,
  RunLength,
  Brotli,
  Crypt,
  // DCTDecode, JPXDecode, JBIG2Decode, CCITTFaxDecode: image codecs the reader never decodes.
  Image,
  Unknown,
};

// The filter a /Filter name (without the slash) stands for; the standard abbreviations count.
Filter filter_from_name(std::string_view name);

// Runs one filter (with its predictor, for Flate and LZW) over `input`. The output may not grow
// beyond `cap` bytes: the `SizeLimit` decompression error. Every other failure is the `Failed`
// decompression error whose message names the filter.
std::expected<std::string, ReaderError> apply_filter(Filter filter, std::string_view name,
                                                     std::string_view input,
                                                     const DecodeParameters& parameters,
                                                     std::uint64_t cap);

// Like `apply_filter`, but gives only the first `prefix` bytes of the output: FlateDecode without
// a predictor stops decoding there; every other filter decodes its whole output (within `cap`)
// first.
std::expected<std::string, ReaderError> apply_filter_prefix(Filter filter, std::string_view name,
                                                            std::string_view input,
                                                            const DecodeParameters& parameters,
                                                            std::uint64_t prefix,
                                                            std::uint64_t cap);

ReaderError size_limit_error(std::uint64_t cap);
ReaderError decode_failure(std::string message);

}  // namespace vorn::platform::filters
