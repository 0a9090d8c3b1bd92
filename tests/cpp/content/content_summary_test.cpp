#include "content/content_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "fonts/font_summary.hpp"
#include "structure/feature_summary.hpp"

namespace vorn {
namespace {

TEST(ResourceKey, IndirectKeysOrderBeforeDirectKeys) {
  std::vector<ResourceKey> keys = {
      ResourceKey::direct("page 1/Font"),     ResourceKey::indirect(12, 0), ResourceKey::direct("page 1/ExtGState"),
      ResourceKey::indirect(3, 7),            ResourceKey::indirect(3, 2),  ResourceKey::direct("page 1/\xC3\xA9"),
      ResourceKey::direct("page 1/Font/X"),
  };
  std::sort(keys.begin(), keys.end());
  const std::vector<ResourceKey> expected = {
      ResourceKey::indirect(3, 2),         ResourceKey::indirect(3, 7),   ResourceKey::indirect(12, 0),
      ResourceKey::direct("page 1/ExtGState"), ResourceKey::direct("page 1/Font"),
      ResourceKey::direct("page 1/Font/X"),    ResourceKey::direct("page 1/\xC3\xA9"),  // bytes above 0x7F last
  };
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(ResourceKey::indirect(3, 2).object_id(), (PdfObjectId{3, 2}));
  EXPECT_EQ(ResourceKey::direct("x").object_id(), std::nullopt);
}

TEST(FeatureDemand, ContainsEveryFlagOfTheQuery) {
  const FeatureDemand demand = FeatureDemand::OPTIONAL_CONTENT | FeatureDemand::EMBEDDED_FILE_SPECS;
  EXPECT_TRUE(demand.contains(FeatureDemand::OPTIONAL_CONTENT));
  EXPECT_TRUE(demand.contains(FeatureDemand::OPTIONAL_CONTENT | FeatureDemand::EMBEDDED_FILE_SPECS));
  EXPECT_FALSE(demand.contains(FeatureDemand::OPTIONAL_CONTENT | FeatureDemand::OPTIONAL_CONTENT_STRICT));
  EXPECT_FALSE(FeatureDemand{}.contains(FeatureDemand::ASSOCIATED_FILES));
}

TEST(FeatureDemand, PerProfile) {
  using P = ValidationProfile;
  const std::pair<P, std::uint16_t> cases[] = {
      {P::PdfA1b, 0x80},   {P::PdfA1a, 0x8b},   {P::PdfA2b, 0xe64},  {P::PdfA2u, 0xe64}, {P::PdfA2a, 0xe6f},
      {P::PdfA3b, 0x1664}, {P::PdfA3u, 0x1664}, {P::PdfA3a, 0x166f}, {P::PdfUa1, 0x333},
  };
  for (const auto& [profile, bits] : cases) EXPECT_EQ(FeatureDemand::for_profile(profile).bits, bits) << as_str(profile);
}

}  // namespace
}  // namespace vorn
