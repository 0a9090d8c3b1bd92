/*
 * Tests the FeatureDemand flag set. contains holds only when every flag of the query is present,
 * and for_profile gives a fixed bit pattern for each validation profile.
 */
#include "structure/feature_summary.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "engine/profiles.hpp"

namespace vorn {
namespace {

TEST(FeatureDemand, ContainsEveryFlagOfTheQuery) {
  const FeatureDemand demand = FeatureDemand::OPTIONAL_CONTENT | FeatureDemand::EMBEDDED_FILE_SPECS;
  EXPECT_TRUE(demand.contains(FeatureDemand::OPTIONAL_CONTENT));
  EXPECT_TRUE(
      demand.contains(FeatureDemand::OPTIONAL_CONTENT | FeatureDemand::EMBEDDED_FILE_SPECS));
  // OPTIONAL_CONTENT_STRICT is absent, so a query holding it fails even though OPTIONAL_CONTENT is
  // present.
  EXPECT_FALSE(
      demand.contains(FeatureDemand::OPTIONAL_CONTENT | FeatureDemand::OPTIONAL_CONTENT_STRICT));
  EXPECT_FALSE(FeatureDemand{}.contains(FeatureDemand::ASSOCIATED_FILES));
}

TEST(FeatureDemand, PerProfile) {
  using P = ValidationProfile;
  // The raw bits are compared against this table. The b and u profiles of PDF/A-2 share a pattern,
  // as do those of PDF/A-3.
  const std::pair<P, std::uint16_t> cases[] = {
      {P::PdfA1b, 0x80},   {P::PdfA1a, 0x8b},   {P::PdfA2b, 0xe64},
      {P::PdfA2u, 0xe64},  {P::PdfA2a, 0xe6f},  {P::PdfA3b, 0x1664},
      {P::PdfA3u, 0x1664}, {P::PdfA3a, 0x166f}, {P::PdfUa1, 0x333},
  };
  for (const auto& [profile, bits] : cases)
    EXPECT_EQ(FeatureDemand::for_profile(profile).bits, bits) << as_str(profile);
}

}  // namespace
}  // namespace vorn
