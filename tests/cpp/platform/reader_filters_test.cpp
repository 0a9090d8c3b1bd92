#include "platform/reader_filters.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::platform {
namespace {

using filters::DecodeParameters;
using filters::Filter;

// Codes written most significant bit first, at the width the decoder reads them.
class CodeWriter {
 public:
  void put(std::uint32_t code, int width) {
    bits_ = (bits_ << width) | code;
    held_ += width;
    while (held_ >= 8) {
      out_ += static_cast<char>((bits_ >> (held_ - 8)) & 0xFFU);
      held_ -= 8;
    }
    bits_ &= (1U << held_) - 1;
  }
  std::string finish() {
    if (held_ > 0) out_ += static_cast<char>((bits_ << (8 - held_)) & 0xFFU);
    return out_;
  }

 private:
  std::string out_;
  std::uint32_t bits_ = 0;
  int held_ = 0;
};

// A greedy LZW encoder whose table grows to 4096 codes, widening the codes as the decoder does
// (one code early with `early`); with `clear`, the full table is cleared and starts again.
std::string lzw_compress(std::string_view data, int early, bool clear) {
  CodeWriter writer;
  std::map<std::pair<int, unsigned char>, int> table;
  int width = 9;
  // The decoder's table lags one code behind the encoder's.
  int decoder_entries = 0;
  bool first_after_clear = true;
  const auto emit = [&](int code) {
    writer.put(static_cast<std::uint32_t>(code), width);
    if (!first_after_clear && 258 + decoder_entries < 4096) ++decoder_entries;
    first_after_clear = false;
    if (width < 12 && 258 + decoder_entries + early >= (1 << width)) ++width;
  };
  int string = -1;
  for (const char c : data) {
    const auto byte = static_cast<unsigned char>(c);
    if (string < 0) {
      string = byte;
      continue;
    }
    if (const auto found = table.find({string, byte}); found != table.end()) {
      string = found->second;
      continue;
    }
    emit(string);
    if (258 + table.size() < 4096) table.emplace(std::pair{string, byte}, 258 + table.size());
    string = byte;
    if (clear && 258 + table.size() == 4096) {
      emit(string);
      writer.put(256, width);
      table.clear();
      width = 9;
      decoder_entries = 0;
      first_after_clear = true;
      string = -1;
    }
  }
  if (string >= 0) emit(string);
  writer.put(257, width);
  return writer.finish();
}

std::expected<std::string, ReaderError> decode(Filter filter, std::string_view data,
                                               std::uint64_t cap, std::int64_t early = 1) {
  DecodeParameters parameters;
  parameters.early_change = early;
  return filters::apply_filter(filter, "", data, parameters, cap);
}

// Texts that fill the table (many distinct strings), that make the longest strings (one byte
// repeated, each new code used at once) and that mix both.
std::map<std::string, std::string> samples() {
  std::mt19937 random(7);
  std::string alphabet;
  for (int i = 0; i < 60'000; ++i) alphabet += static_cast<char>('a' + random() % 5);
  std::string noise;
  for (int i = 0; i < 20'000; ++i) noise += static_cast<char>(random() % 256);
  std::string text;
  for (int i = 0; i < 2'000; ++i) text += "0 0 m " + std::to_string(i) + " 7.5 l S\n";
  return {{"alphabet", alphabet},
          {"noise", noise},
          {"run", std::string(300'000, 'A')},
          {"text", text},
          {"empty", ""}};
}

TEST(LzwDecode, ReadsWhatAGrowingTableWrote) {
  for (const auto& [name, data] : samples()) {
    for (const int early : {0, 1}) {
      for (const bool clear : {false, true}) {
        SCOPED_TRACE(name + " early " + std::to_string(early) + (clear ? " clear" : ""));
        const auto coded = lzw_compress(data, early, clear);
        const auto decoded = decode(Filter::Lzw, coded, data.size(), early);
        ASSERT_TRUE(decoded) << decoded.error().message;
        EXPECT_EQ(*decoded, data);
        if (data.empty()) continue;
        const auto over = decode(Filter::Lzw, coded, data.size() - 1, early);
        ASSERT_FALSE(over);
        EXPECT_TRUE(over.error().is_size_limit());
      }
    }
  }
}

TEST(LzwDecode, RefusesCodesThatNameNoString) {
  const auto coded = [](std::initializer_list<std::uint32_t> codes) {
    CodeWriter writer;
    for (const auto code : codes) writer.put(code, 9);
    return writer.finish();
  };
  const struct {
    const char* name;
    std::string data;
    std::optional<std::string> decoded;
  } rows[] = {
      {"CodeBeyondTheNextOne", coded({65, 300, 257}), std::nullopt},
      {"EntryAfterAClear", coded({256, 258, 257}), std::nullopt},
      {"NextCodeMadeOfThePrevious", coded({65, 258, 257}), "AAA"},
      {"DataEndingWithoutEndCode", coded({65, 66}), "AB"},
      {"NothingAfterTheEndCode", coded({65, 257, 66}), "A"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto decoded = decode(Filter::Lzw, row.data, 1 << 20);
    if (row.decoded) {
      ASSERT_TRUE(decoded) << decoded.error().message;
      EXPECT_EQ(*decoded, *row.decoded);
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_FALSE(decoded.error().is_size_limit());
    }
  }
}

TEST(RunLengthDecode, CopiesRunsAndLiteralsWithinTheCap) {
  const struct {
    const char* name;
    std::string data;
    std::string decoded;
  } rows[] = {
      {"LiteralThenRun", std::string("\x02" "abc" "\xFE" "z" "\x80", 7), "abczzz"},
      {"LiteralCutByTheEnd", std::string("\x05" "ab", 3), "ab"},
      {"RunWithoutItsByte", std::string("\x01" "ab" "\xFE", 4), "ab"},
      {"NothingAfterTheEnd", std::string("\x00" "a" "\x80" "\x00" "b", 5), "a"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto decoded = decode(Filter::RunLength, row.data, row.decoded.size());
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, row.decoded);
    const auto over = decode(Filter::RunLength, row.data, row.decoded.size() - 1);
    ASSERT_FALSE(over);
    EXPECT_TRUE(over.error().is_size_limit());
  }
}

// LZW codes of one byte repeated: each code one byte longer than the one before, then the
// longest code again and again, until `bytes` come out.
std::string lzw_bomb(std::uint64_t bytes) {
  CodeWriter writer;
  writer.put(65, 9);
  int width = 9;
  std::uint64_t out = 1;
  for (int code = 258; out < bytes; code = std::min(code + 1, 4095)) {
    writer.put(static_cast<std::uint32_t>(code), width);
    out += static_cast<std::uint64_t>(code - 256);  // code c stands for c - 256 bytes
    // The decoder's table now holds the codes up to c; it widens one code early.
    if (width < 12 && std::min(code + 1, 4096) + 1 >= (1 << width)) ++width;
  }
  writer.put(257, width);
  return writer.finish();
}

// Data that decodes to far more than the cap is refused before its output is held.
TEST(StreamFilters, BombsBeyondTheCapAreRefusedBeforeTheirOutputIsHeld) {
  constexpr std::uint64_t kCap = std::uint64_t{16} << 20;
  std::string runs;
  for (std::uint64_t i = 0; i < 2 * kCap / 128; ++i) runs += "\x81z";
  const std::pair<Filter, std::string> bombs[] = {{Filter::Lzw, lzw_bomb(2 * kCap)},
                                                   {Filter::RunLength, runs + "\x80"}};
  for (const auto& [filter, data] : bombs) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto decoded = decode(filter, data, kCap);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.error().is_size_limit());
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 4 * 1024);  // kilobytes
    // Under a cap four times as large the same data decodes.
    const auto whole = decode(filter, data, 4 * kCap);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_GE(whole->size(), 2 * kCap);
    EXPECT_EQ(whole->find_first_not_of(filter == Filter::Lzw ? 'A' : 'z'), std::string::npos);
  }
}

}  // namespace
}  // namespace vorn::platform
