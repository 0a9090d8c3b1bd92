#include "platform/reader_filters.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/ascii_hex.hpp"
#include "base/pdf_bytes.hpp"
#include "base/saturating.hpp"

namespace vorn::platform::filters {
namespace {

using Result = std::expected<std::string, ReaderError>;

constexpr std::size_t kChunk = 65536;

// Appends `count` bytes unless the output would outgrow the cap.
bool append_capped(std::string& out, const char* data, std::size_t count, std::uint64_t cap) {
  if (count > cap || out.size() > cap - count) {
    return false;
  }
  out.append(data, count);
  return true;
}

// Makes room for `count` more bytes at the end of `out`, left for the caller to write, and gives
// where they start. The string grows geometrically, as `append` lets it.
char* grow_uninitialised(std::string& out, std::size_t count) {
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + count, [](char*, std::size_t size) { return size; });
  return out.data() + old;
}

// The output of a decode that is done: it is kept for the rest of the validation (decoded
// content is cached), so room grown for more than came is given back.
std::string finished(std::string out) {
  if (out.capacity() - out.size() > out.size() / 16 + 64) out.shrink_to_fit();
  return out;
}

// Inflates `input`; with `stop_after`, stops once that many bytes came out and gives those.
// zlib writes straight into the output, in pieces that grow with it (the first one sized by the
// input). The Adler-32 check value is not computed: a wrong one after complete data is accepted
// anyway, as other readers do.
Result inflate_data(std::string_view input, std::uint64_t cap,
                    std::uint64_t stop_after = UINT64_MAX) {
  z_stream stream{};
  if (const int status = inflateInit(&stream); status != Z_OK) {
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    return std::unexpected(decode_failure("FlateDecode: cannot initialise zlib"));
  }
  struct Guard {
    z_stream* s;
    ~Guard() { inflateEnd(s); }
  } guard{&stream};
  inflateValidate(&stream, 0);
  std::string out;
  std::string_view rest = input;
  const std::uint64_t first_piece =
      std::clamp<std::uint64_t>(4 * std::uint64_t{input.size()}, 4096, kChunk);
  for (;;) {
    // zlib counts input in 32-bit units: feed at most 1 GiB at a time.
    if (stream.avail_in == 0 && !rest.empty()) {
      const std::size_t take = std::min<std::size_t>(rest.size(), std::size_t{1} << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
      stream.avail_in = static_cast<uInt>(take);
      rest.remove_prefix(take);
    }
    // A prefix is inflated no further than it reaches; one byte past the cap tells output
    // beyond it.
    const std::uint64_t room = std::min<std::uint64_t>(
        {std::max<std::uint64_t>(first_piece, out.size()), std::uint64_t{1} << 30,
         stop_after - out.size(), saturating_add(cap - std::min<std::uint64_t>(cap, out.size()), 1)});
    const std::size_t before = out.size();
    stream.next_out = reinterpret_cast<Bytef*>(grow_uninitialised(out, room));
    stream.avail_out = static_cast<uInt>(room);
    const int status = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
    if (out.size() > cap) return std::unexpected(size_limit_error(cap));
    if (out.size() == stop_after || status == Z_STREAM_END) return finished(std::move(out));
    if (status == Z_DATA_ERROR) {
      return std::unexpected(decode_failure(
          fmt::format("FlateDecode: {}", stream.msg != nullptr ? stream.msg : "invalid data")));
    }
    if (status == Z_NEED_DICT) {
      return std::unexpected(decode_failure("FlateDecode: a preset dictionary is required"));
    }
    // Memory that runs out is no fault of the data.
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (stream.avail_in == 0 && rest.empty() && stream.avail_out != 0) {
      // The input ended before the end-of-data marker: keep what was decoded.
      return finished(std::move(out));
    }
  }
}

// The codes of LZW data: 0-255 are bytes, 256 clears the table, 257 ends the data; codes are 9
// to 12 bits wide, widening one code early with `early_change`. Each code stands for a string,
// known by its length and written from its last byte back through the table, so that the data
// can be walked once for the output's size and again to write it where it belongs.
class LzwCodes {
 public:
  static constexpr int kEndOfData = -1;
  static constexpr int kInvalid = -2;

  LzwCodes(std::string_view input, std::int64_t early_change)
      : input_(input), early_(early_change != 0 ? 1 : 0) {}

  // The code of the next string; `kEndOfData` at the end-of-data code or when too few bits are
  // left; `kInvalid` for a code that names no string (`error` tells why).
  int next() {
    for (;;) {
      while (bit_count_ < width_ && position_ < input_.size()) {
        bits_ = (bits_ << 8) | static_cast<unsigned char>(input_[position_++]);
        bit_count_ += 8;
      }
      if (bit_count_ < width_) return kEndOfData;
      const int code = static_cast<int>((bits_ >> (bit_count_ - width_)) & ((1U << width_) - 1));
      bit_count_ -= width_;
      bits_ &= (1U << bit_count_) - 1;
      if (code == kClear) {
        entries_ = 0;
        width_ = 9;
        previous_ = -1;
        continue;
      }
      if (code == kEnd) return kEndOfData;
      return take(code) ? code : kInvalid;
    }
  }

  ReaderError error() const {
    return decode_failure(previous_ < 0 ? "LZWDecode: invalid code after a clear"
                                        : "LZWDecode: invalid code");
  }

  std::size_t length(int code) const {
    return code < kFirstEntry ? 1 : table_[static_cast<std::size_t>(code)].length;
  }

  // Writes the string of `code` into the bytes that end just before `end`.
  void write(int code, char* end) const {
    while (code >= kFirstEntry) {
      const auto& entry = table_[static_cast<std::size_t>(code)];
      *--end = static_cast<char>(entry.last);
      code = entry.prefix;
    }
    *--end = static_cast<char>(code);
  }

 private:
  static constexpr int kClear = 256;
  static constexpr int kEnd = 257;
  static constexpr int kFirstEntry = 258;
  static constexpr int kTableEnd = 4096;
  struct Entry {
    std::uint16_t prefix;
    std::uint16_t length;
    std::uint8_t first;
    std::uint8_t last;
  };

  std::uint8_t first_byte(int code) const {
    return code < kFirstEntry ? static_cast<std::uint8_t>(code)
                              : table_[static_cast<std::size_t>(code)].first;
  }

  // Takes `code` as the next string: the table grows by the previous string and the first byte
  // of this one (for the code one past the table, its own first byte), and the code width
  // follows the table's size. False for a code that names no string.
  bool take(int code) {
    const int next_code = kFirstEntry + entries_;
    if (previous_ < 0) {
      if (code > 255) return false;
    } else if (code <= next_code && next_code < kTableEnd) {
      const auto last = code < next_code ? first_byte(code) : first_byte(previous_);
      table_[static_cast<std::size_t>(next_code)] =
          Entry{static_cast<std::uint16_t>(previous_),
                static_cast<std::uint16_t>(length(previous_) + 1), first_byte(previous_), last};
      ++entries_;
    } else if (code >= next_code) {
      return false;
    }
    previous_ = code;
    if (width_ < 12 && kFirstEntry + entries_ + early_ >= (1 << width_)) ++width_;
    return true;
  }

  std::string_view input_;
  int early_;
  // The strings of the codes from 258 on, indexed by code; `entries_` of them are in use.
  std::array<Entry, kTableEnd> table_{};
  int entries_ = 0;
  int width_ = 9;
  int previous_ = -1;
  std::uint32_t bits_ = 0;
  int bit_count_ = 0;
  std::size_t position_ = 0;
};

// Decodes LZW data in two walks over its codes: the first adds up the output's size (so that
// data beyond the cap is refused before anything is held), the second writes the output into
// exactly that room.
Result lzw_decode(std::string_view input, std::int64_t early_change, std::uint64_t cap) {
  std::uint64_t size = 0;
  {
    LzwCodes sizing(input, early_change);
    for (int code = sizing.next(); code != LzwCodes::kEndOfData; code = sizing.next()) {
      if (code == LzwCodes::kInvalid) return std::unexpected(sizing.error());
      size += sizing.length(code);
      if (size > cap) return std::unexpected(size_limit_error(cap));
    }
  }
  std::string out;
  out.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* data, std::size_t) {
    LzwCodes codes(input, early_change);
    std::size_t at = 0;
    for (int code = codes.next(); code >= 0; code = codes.next()) {
      at += codes.length(code);
      codes.write(code, data + at);
    }
    return at;
  });
  return out;
}

Result ascii_hex_decode(std::string_view input, std::uint64_t cap) {
  auto decoded = ascii_hex::decode(input, cap, ascii_hex::Spacing::PdfWhiteSpace);
  if (decoded) return std::move(*decoded);
  if (decoded.error().size_limit) return std::unexpected(size_limit_error(cap));
  return std::unexpected(
      decode_failure(fmt::format("ASCIIHexDecode: invalid character 0x{:02x}",
                                 static_cast<unsigned>(decoded.error().invalid_byte))));
}

Result ascii85_decode(std::string_view input, std::uint64_t cap) {
  std::string out;
  std::uint64_t group = 0;
  int count = 0;
  bool ended = false;
  for (std::size_t i = 0; i < input.size() && !ended; ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (pdf_bytes::is_pdf_whitespace(c)) {
      continue;
    }
    if (c == '~') {
      ended = true;
      break;
    }
    if (c == 'z' && count == 0) {
      if (!append_capped(out, "\0\0\0\0", 4, cap)) {
        return std::unexpected(size_limit_error(cap));
      }
      continue;
    }
    if (c < '!' || c > 'u') {
      return std::unexpected(decode_failure(
          fmt::format("ASCII85Decode: invalid character 0x{:02x}", static_cast<unsigned>(c))));
    }
    group = group * 85 + (c - '!');
    if (++count == 5) {
      if (group > 0xFFFFFFFFull) {
        return std::unexpected(decode_failure("ASCII85Decode: group out of range"));
      }
      const char bytes[4] = {static_cast<char>(group >> 24), static_cast<char>(group >> 16),
                             static_cast<char>(group >> 8), static_cast<char>(group)};
      if (!append_capped(out, bytes, 4, cap)) {
        return std::unexpected(size_limit_error(cap));
      }
      group = 0;
      count = 0;
    }
  }
  if (count == 1) {
    return std::unexpected(decode_failure("ASCII85Decode: a final group of one character"));
  }
  if (count > 1) {
    for (int k = count; k < 5; ++k) {
      group = group * 85 + 84;
    }
    if (group > 0xFFFFFFFFull) {
      return std::unexpected(decode_failure("ASCII85Decode: group out of range"));
    }
    const char bytes[4] = {static_cast<char>(group >> 24), static_cast<char>(group >> 16),
                           static_cast<char>(group >> 8), static_cast<char>(group)};
    if (!append_capped(out, bytes, static_cast<std::size_t>(count - 1), cap)) {
      return std::unexpected(size_limit_error(cap));
    }
  }
  return out;
}

// Walks RunLength data: `literal(at, count)` for bytes copied from the input, `run(byte,
// count)` for one byte repeated, up to the end-of-data byte 128 or the end of the input.
template <typename Literal, typename Run>
void walk_run_length(std::string_view input, Literal&& literal, Run&& run) {
  std::size_t i = 0;
  while (i < input.size()) {
    const auto length = static_cast<unsigned char>(input[i++]);
    if (length == 128) return;
    if (length < 128) {
      const std::size_t count = std::min<std::size_t>(length + 1U, input.size() - i);
      literal(i, count);
      i += count;
    } else {
      if (i >= input.size()) return;
      run(input[i++], 257U - length);
    }
  }
}

// Decodes RunLength data in two walks: the first adds up the output's size (data beyond the cap
// is refused before anything is held), the second writes the output into exactly that room.
Result run_length_decode(std::string_view input, std::uint64_t cap) {
  std::uint64_t size = 0;
  walk_run_length(
      input, [&size](std::size_t, std::size_t bytes) { size += bytes; },
      [&size](char, std::size_t bytes) { size += bytes; });
  if (size > cap) return std::unexpected(size_limit_error(cap));
  std::string out;
  out.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* data, std::size_t) {
    char* at = data;
    walk_run_length(
        input,
        [&](std::size_t from, std::size_t bytes) {
          std::memcpy(at, input.data() + from, bytes);
          at += bytes;
        },
        [&](char byte, std::size_t bytes) {
          std::memset(at, byte, bytes);
          at += bytes;
        });
    return static_cast<std::size_t>(at - data);
  });
  return out;
}

Result brotli_decode(std::string_view input, std::uint64_t cap) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) throw std::bad_alloc();  // it fails only for want of memory
  struct Guard {
    BrotliDecoderState* s;
    ~Guard() { BrotliDecoderDestroyInstance(s); }
  } guard{state};
  std::string out;
  std::size_t available_in = input.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(input.data());
  std::array<std::uint8_t, kChunk> buffer;
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state, &available_in, &next_in, &available_out, &next_out, nullptr);
    const std::size_t produced = buffer.size() - available_out;
    if (!append_capped(out, reinterpret_cast<const char*>(buffer.data()), produced, cap)) {
      return std::unexpected(size_limit_error(cap));
    }
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS: return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return std::unexpected(decode_failure("BrotliDecode: the data ends early"));
      case BROTLI_DECODER_RESULT_ERROR:
      default: {
        const BrotliDecoderErrorCode code = BrotliDecoderGetErrorCode(state);
        // The allocation errors (-30 to -21) say that memory ran out, not that the data is bad.
        if (code >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES &&
            code <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES)
          throw std::bad_alloc();
        return std::unexpected(
            decode_failure(fmt::format("BrotliDecode: {}", BrotliDecoderErrorString(code))));
      }
    }
  }
}

struct RowShape {
  std::size_t row_bytes = 0;
  std::size_t bytes_per_pixel = 0;
};

std::expected<RowShape, ReaderError> row_shape(const DecodeParameters& p, std::string_view name) {
  const auto bpc = p.bits_per_component;
  if (!(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16) || p.colors < 1 ||
      p.colors > 256 || p.columns < 1 || p.columns > (std::int64_t{1} << 24)) {
    return std::unexpected(decode_failure(fmt::format("{}: invalid predictor parameters", name)));
  }
  const auto bits = static_cast<std::uint64_t>(p.colors * bpc * p.columns);
  return RowShape{static_cast<std::size_t>((bits + 7) / 8),
                  static_cast<std::size_t>((p.colors * bpc + 7) / 8)};
}

Result png_unpredict(std::string_view input, const DecodeParameters& p, std::string_view name,
                     std::uint64_t cap) {
  auto shape = row_shape(p, name);
  if (!shape) {
    return std::unexpected(shape.error());
  }
  const std::size_t row = shape->row_bytes;
  const std::size_t bpp = shape->bytes_per_pixel;
  // Any data gives at least one whole row: a row longer than the cap is refused before its
  // buffers are allocated.
  if (!input.empty() && row > cap) {
    return std::unexpected(size_limit_error(cap));
  }
  std::vector<unsigned char> previous(row, 0);
  std::vector<unsigned char> current(row, 0);
  std::string out;
  for (std::size_t pos = 0; pos < input.size();) {
    const auto type = static_cast<unsigned char>(input[pos++]);
    const std::size_t take = std::min(row, input.size() - pos);
    std::memcpy(current.data(), input.data() + pos, take);
    std::fill(current.begin() + static_cast<std::ptrdiff_t>(take), current.end(), 0);
    pos += take;
    for (std::size_t i = 0; i < row; ++i) {
      const unsigned left = i >= bpp ? current[i - bpp] : 0;
      const unsigned up = previous[i];
      const unsigned up_left = i >= bpp ? previous[i - bpp] : 0;
      unsigned add = 0;
      switch (type) {
        case 0: break;
        case 1: add = left; break;
        case 2: add = up; break;
        case 3: add = (left + up) / 2; break;
        case 4: {
          const int estimate = static_cast<int>(left + up) - static_cast<int>(up_left);
          const int pa = std::abs(estimate - static_cast<int>(left));
          const int pb = std::abs(estimate - static_cast<int>(up));
          const int pc = std::abs(estimate - static_cast<int>(up_left));
          add = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : up_left);
          break;
        }
        default:
          return std::unexpected(decode_failure(
              fmt::format("{}: invalid PNG predictor type {}", name, static_cast<unsigned>(type))));
      }
      current[i] = static_cast<unsigned char>(current[i] + add);
    }
    if (!append_capped(out, reinterpret_cast<const char*>(current.data()), row, cap)) {
      return std::unexpected(size_limit_error(cap));
    }
    std::swap(previous, current);
  }
  return out;
}

Result tiff_unpredict(std::string_view input, const DecodeParameters& p, std::string_view name,
                      std::uint64_t cap) {
  auto shape = row_shape(p, name);
  if (!shape) {
    return std::unexpected(shape.error());
  }
  const std::size_t row = shape->row_bytes;
  if (!input.empty() && row > cap) {
    return std::unexpected(size_limit_error(cap));
  }
  const auto bpc = static_cast<unsigned>(p.bits_per_component);
  const auto colors = static_cast<std::size_t>(p.colors);
  const std::size_t samples = colors * static_cast<std::size_t>(p.columns);
  const std::uint32_t mask = bpc == 16 ? 0xFFFFu : ((1u << bpc) - 1);
  std::string out;
  // Each sample adds the one `colors` places before it: only the last `colors` values are kept.
  std::vector<std::uint32_t> last(colors);
  std::vector<unsigned char> current(row);
  std::vector<unsigned char> decoded(row);
  for (std::size_t pos = 0; pos < input.size(); pos += row) {
    const std::size_t take = std::min(row, input.size() - pos);
    std::memcpy(current.data(), input.data() + pos, take);
    std::fill(current.begin() + static_cast<std::ptrdiff_t>(take), current.end(), 0);
    std::fill(decoded.begin(), decoded.end(), 0);
    for (std::size_t i = 0; i < samples; ++i) {
      const std::size_t bit = i * bpc;
      std::uint32_t v = 0;
      for (unsigned k = 0; k < bpc; ++k) {
        const std::size_t b = bit + k;
        v = (v << 1) | ((current[b / 8] >> (7 - b % 8)) & 1u);
      }
      if (i >= colors) {
        v = (v + last[i % colors]) & mask;
      }
      last[i % colors] = v;
      for (unsigned k = 0; k < bpc; ++k) {
        if ((v >> (bpc - 1 - k)) & 1u) {
          const std::size_t b = bit + k;
          decoded[b / 8] = static_cast<unsigned char>(decoded[b / 8] | (0x80u >> (b % 8)));
        }
      }
    }
    if (!append_capped(out, reinterpret_cast<const char*>(decoded.data()), row, cap)) {
      return std::unexpected(size_limit_error(cap));
    }
  }
  return out;
}

Result apply_predictor(Result decoded, const DecodeParameters& p, std::string_view name,
                       std::uint64_t cap) {
  if (!decoded || p.predictor == 1) {
    return decoded;
  }
  if (p.predictor == 2) {
    return tiff_unpredict(*decoded, p, name, cap);
  }
  if (p.predictor >= 10 && p.predictor <= 15) {
    return png_unpredict(*decoded, p, name, cap);
  }
  return std::unexpected(
      decode_failure(fmt::format("{}: unsupported predictor {}", name, p.predictor)));
}

}  // namespace

std::expected<std::string, ReaderError> apply_filter_prefix(Filter filter, std::string_view name,
                                                            std::string_view input,
                                                            const DecodeParameters& parameters,
                                                            std::uint64_t prefix,
                                                            std::uint64_t cap) {
  if (filter == Filter::Flate && parameters.predictor == 1) return inflate_data(input, cap, prefix);
  auto output = apply_filter(filter, name, input, parameters, cap);
  if (output && output->size() > prefix) output->resize(prefix);
  return output;
}

ReaderError size_limit_error(std::uint64_t cap) {
  return ReaderError{ReaderError::Kind::Decompression, ReaderError::Decompression::SizeLimit,
                     fmt::format("decoded stream data exceeds the limit of {} bytes", cap)};
}

ReaderError decode_failure(std::string message) {
  return ReaderError{ReaderError::Kind::Decompression, ReaderError::Decompression::Failed,
                     std::move(message)};
}

Filter filter_from_name(std::string_view name) {
  if (name == "FlateDecode" || name == "Fl") return Filter::Flate;
  if (name == "LZWDecode" || name == "LZW") return Filter::Lzw;
  if (name == "ASCIIHexDecode" || name == "AHx") return Filter::AsciiHex;
  if (name == "ASCII85Decode" || name == "A85") return Filter::Ascii85;
  if (name == "RunLengthDecode" || name == "RL") return Filter::RunLength;
  if (name == "BrotliDecode") return Filter::Brotli;
  if (name == "Crypt") return Filter::Crypt;
  if (name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "JBIG2Decode" ||
      name == "CCITTFaxDecode" || name == "CCF") {
    return Filter::Image;
  }
  return Filter::Unknown;
}

std::expected<std::string, ReaderError> apply_filter(Filter filter, std::string_view name,
                                                     std::string_view input,
                                                     const DecodeParameters& parameters,
                                                     std::uint64_t cap) {
  switch (filter) {
    case Filter::Flate:
      return apply_predictor(inflate_data(input, cap), parameters, "FlateDecode", cap);
    case Filter::Lzw:
      return apply_predictor(lzw_decode(input, parameters.early_change, cap), parameters,
                             "LZWDecode", cap);
    case Filter::AsciiHex: return ascii_hex_decode(input, cap);
    case Filter::Ascii85: return ascii85_decode(input, cap);
    case Filter::RunLength: return run_length_decode(input, cap);
    case Filter::Brotli: return brotli_decode(input, cap);
    case Filter::Crypt:
      if (parameters.crypt_name != "Identity") {
        return std::unexpected(decode_failure(
            fmt::format("Crypt: the crypt filter /{} is not supported", parameters.crypt_name)));
      }
      if (input.size() > cap) {
        return std::unexpected(size_limit_error(cap));
      }
      return std::string(input);
    case Filter::Image:
      return std::unexpected(
          decode_failure(fmt::format("/{}: image data is not decoded by the reader", name)));
    case Filter::Unknown: break;
  }
  return std::unexpected(decode_failure(fmt::format("unsupported filter /{}", name)));
}

}  // namespace vorn::platform::filters
