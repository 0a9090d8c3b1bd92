/*
 * Tests that PositionMap turns positions in an edited repair buffer back into positions in the
 * input. The helper apply runs each edit on a RepairBuffer and repeats it on an origin list that
 * holds the input index of every byte. Each case then checks the buffer's map against that list,
 * one byte at a time. Other tests cover the identity map, the bound on stored shift points, and
 * positions far past the end.
 */
#include "document/position_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/repair.hpp"

namespace vorn {
namespace {

// One length-changing edit of a repair buffer.
struct Edit {
  enum class Kind { EraseFront, Replace, Insert } kind;
  std::size_t position = 0;           // EraseFront: the count; Replace: the start
  std::size_t length = 0;             // Replace: the bytes replaced
  std::string text;                   // Replace: the new bytes
  std::vector<std::size_t> places{};  // Insert: places before the insertion, ascending
};

// Applies the edits to a buffer over `input` and, alongside, to a list that tells for every
// byte where it came from in the input (-1 for a written byte).
struct Edited {
  std::string bytes;
  std::vector<std::int64_t> origin;
  PositionMap positions;
};

Edit erase(std::size_t count) { return {Edit::Kind::EraseFront, count, 0, "", {}}; }
Edit rewrite(std::size_t position, std::size_t length, std::string text) {
  return {Edit::Kind::Replace, position, length, std::move(text), {}};
}
Edit insert(std::vector<std::size_t> places) {
  return {Edit::Kind::Insert, 0, 0, "", std::move(places)};
}

Edited apply(const std::string& input, const std::vector<Edit>& edits) {
  syntax::RepairBuffer buffer(input);
  std::vector<std::int64_t> origin(input.size());
  // At the start every byte i comes from input position i.
  for (std::size_t i = 0; i < input.size(); ++i) origin[i] = static_cast<std::int64_t>(i);
  for (const auto& edit : edits) {
    switch (edit.kind) {
      case Edit::Kind::EraseFront:
        buffer.erase_front(edit.position);
        // Dropping the front removes the first count origins, so erase(10) on the 62-byte input
        // leaves origins 10 through 61.
        origin.erase(origin.begin(), origin.begin() + static_cast<std::ptrdiff_t>(edit.position));
        break;
      case Edit::Kind::Replace: {
        buffer.replace(edit.position, edit.length, edit.text);
        const auto at = origin.begin() + static_cast<std::ptrdiff_t>(edit.position);
        origin.erase(at, at + static_cast<std::ptrdiff_t>(edit.length));
        // Each new byte gets -1, so bytes written by a replacement are never checked against the
        // map.
        origin.insert(origin.begin() + static_cast<std::ptrdiff_t>(edit.position), edit.text.size(),
                      -1);
        break;
      }
      case Edit::Kind::Insert: {
        std::size_t next = 0;
        // insert_at receives the first place and the count, and the callback returns the next
        // place on each call through the shared counter. This is why places must be ascending.
        buffer.insert_at(edit.places.front(), edit.places.size(), '_',
                         [&](std::string_view, std::size_t) { return edit.places[next++]; });
        // Places are given before any insertion, so inserting from the last one backward keeps
        // each earlier place valid. For example, {7, 7, 7, 40} puts -1 at 40 first and then three
        // -1 bytes at 7 through 9.
        for (std::size_t i = edit.places.size(); i-- > 0;)
          origin.insert(origin.begin() + static_cast<std::ptrdiff_t>(edit.places[i]), -1);
        break;
      }
    }
  }
  // The map is read only after every edit has been applied.
  return {std::string(buffer.view()), std::move(origin), buffer.positions()};
}

TEST(PositionMap, IdentityWithoutEdits) {
  const PositionMap identity;
  EXPECT_TRUE(identity.is_identity());
  // Without edits each position maps to itself, up to the largest value.
  for (const std::uint64_t position : {std::uint64_t{0}, std::uint64_t{17}, ~std::uint64_t{0}})
    EXPECT_EQ(identity.to_input(position), position);
  // A replacement of equal length moves nothing.
  PositionMap same;
  // Replacing 3 bytes with 3 bytes records no shift point.
  same.record_replace(4, 3, 3);
  EXPECT_TRUE(same.is_identity());
}

TEST(PositionMap, EveryByteFromTheInputMapsBackToItsPlace) {
  const std::string input = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  using K = Edit::Kind;
  const struct {
    const char* name;
    std::vector<Edit> edits;
  } cases[] = {
      {"leading bytes dropped", {erase(10)}},
      {"digits shortened", {rewrite(20, 4, "123")}},
      {"digits lengthened", {rewrite(20, 2, "12345")}},
      {"bytes removed without replacement", {rewrite(5, 3, "")}},
      {"single insertions", {insert({12, 30, 31, 50})}},
      {"several insertions at one place", {insert({7, 7, 7, 40})}},
      {"insertion at the end", {insert({62})}},
      {"junk dropped, then digits shortened behind the objects",
       {erase(10), rewrite(40, 4, "999")}},
      {"junk dropped, entries widened, digits rewritten",
       {erase(3), insert({10, 20, 30}), rewrite(44, 2, "1234")}},
      {"an edit over bytes an earlier edit wrote",
       {rewrite(10, 2, "ABCDE"), rewrite(12, 6, "x"), insert({11, 13})}},
      {"edits before earlier ones",
       {rewrite(40, 1, "LONGER"), insert({20}), rewrite(5, 5, "s"), erase(2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto edited = apply(input, c.edits);
    ASSERT_EQ(edited.bytes.size(), edited.origin.size());
    // Every case changes the length at some place, so no case can give back the identity.
    EXPECT_FALSE(edited.positions.is_identity());
    // O(edits): at most two shift points per replacement and one per inserted byte.
    std::size_t budget = 0;
    // Erasing the front counts as a replacement and is given two points. Each inserted byte is
    // given one point.
    for (const auto& edit : c.edits) budget += edit.kind == K::Insert ? edit.places.size() : 2;
    EXPECT_LE(edited.positions.size(), budget);
    for (std::size_t p = 0; p < edited.bytes.size(); ++p) {
      // Written bytes have no input position to compare against.
      if (edited.origin[p] < 0) continue;
      EXPECT_EQ(edited.positions.to_input(p), static_cast<std::uint64_t>(edited.origin[p]))
          << "copy position " << p;
    }
    // The end of the bytes maps to the end of the input.
    EXPECT_EQ(edited.positions.to_input(edited.bytes.size()), input.size());
  }
}

TEST(PositionMap, PositionsFarBeyondTheBytesSaturate) {
  PositionMap dropped;
  dropped.record_replace(0, 10, 0);
  // With the first 10 bytes dropped, position 5 maps to 15. A position near the maximum saturates
  // there instead of wrapping.
  EXPECT_EQ(dropped.to_input(5), 15u);
  EXPECT_EQ(dropped.to_input(~std::uint64_t{0} - 3), ~std::uint64_t{0});
  PositionMap grown;
  grown.record_insertions({0, 0, 0});
  // Three bytes inserted before input byte 0 map to 0, and so does position 3, which is input byte
  // 0. Position 10 maps to 10 - 3 = 7.
  EXPECT_EQ(grown.to_input(1), 0u);
  EXPECT_EQ(grown.to_input(3), 0u);
  EXPECT_EQ(grown.to_input(10), 7u);
}

}  // namespace
}  // namespace vorn
