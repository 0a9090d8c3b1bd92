#include "content/content_summary.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vorn {
namespace {

TEST(XObjectUse, RolesOfTheRecordedKinds) {
  using K = XObjectUseKind;
  struct Case {
    std::vector<K> kinds;
    bool ordinary_image;
    bool declared_role;
  };
  const Case cases[] = {
      {{}, false, false},
      {{K::Painted}, true, true},
      {{K::Alternate}, true, true},
      {{K::SoftMask}, true, true},
      {{K::ExplicitMask}, false, true},
      {{K::Appearance}, false, false},
      {{K::Appearance, K::ExplicitMask, K::Appearance}, false, true},
  };
  for (const auto& c : cases) {
    XObjectUse use{ResourceKey::indirect({5, 0}), platform::PdfObject::null()};
    for (K kind : c.kinds) use.record(kind);
    EXPECT_EQ(use.occurrences, c.kinds.size());
    EXPECT_EQ(use.is_ordinary_image(), c.ordinary_image) << c.kinds.size();
    EXPECT_EQ(use.has_declared_xobject_role(), c.declared_role) << c.kinds.size();
  }
}

}  // namespace
}  // namespace vorn
