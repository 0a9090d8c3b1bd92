#include "content/content_summary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace vorn
