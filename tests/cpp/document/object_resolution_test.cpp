#include "document/object_resolution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>

#include "document/limits.hpp"

#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::object_resolution {
namespace {

using platform::PdfObject;
using fixtures::PdfBuilder;
using test_pdf::load_or_die;

PdfObject ref(std::uint32_t n) { return PdfObject::reference({n, 0}); }

// The catalog of the files below. Newer qpdf versions refuse to load a file whose catalog has no
// page-tree dictionary, so it carries an empty one.
constexpr const char* kCatalog = "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>";

// 1 catalog, 2 -> 3 -> 4 (the integer 42), 5 refers to itself, 6 a dictionary of test entries,
// 7 the null object, 8 the string "text", 9 the name /Nm, 10 a stream. The chains are set as
// values over the loaded objects.
platform::ReaderDocument fixture() {
  PdfBuilder pdf;
  pdf.header();
  pdf.add(kCatalog);
  pdf.add("null");
  pdf.add("null");
  pdf.add("42");
  pdf.add("null");
  pdf.add(
      "<< /Int 7 /Real 7.5 /IntRef 2 0 R /Name /Direct /NameRef 9 0 R /Bool true "
      "/NullRef 7 0 R /Null null /Missing 99 0 R /Empty () /EmptyHex <> /Str 8 0 R "
      "/Loop 5 0 R >>");
  pdf.add("null");
  pdf.add("(text)");
  pdf.add("/Nm");
  pdf.add(fixtures::stream_body("/Kind /S", "data"));
  const auto loaded = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  std::vector<platform::ReaderDocument::ObjectEntry> objects = loaded.objects();
  objects.push_back({{2, 0}, ref(3)});
  objects.push_back({{3, 0}, ref(4)});
  objects.push_back({{5, 0}, ref(5)});
  return platform::ReaderDocument::from_objects(std::move(objects), loaded.trailer());
}

const platform::PdfDictionary& entries(const platform::ReaderDocument& document) {
  return *document.find({6, 0})->as_dictionary();
}

TEST(Resolve, ChainsUpToTheDepthResolveAndLongerOnesFail) {
  const auto document = fixture();
  auto two = resolve(document, ref(3), 2);  // 3 -> 4: two references
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ((*two)->as_integer(), 42);
  auto three = resolve(document, ref(2), 2);  // 2 -> 3 -> 4: three references
  ASSERT_FALSE(three.has_value());
  EXPECT_EQ(three.error().kind(), PdfError::Kind::ReferenceDepth);
  EXPECT_EQ(std::get<PdfError::ReferenceDepth>(three.error().fields()).limit, 2u);
  EXPECT_EQ(three.error().message(), "reference chain exceeds the configured depth of 2");
  // Depth 0 resolves no reference, but a direct object is returned as it is.
  EXPECT_EQ(resolve(document, ref(4), 0).error().kind(), PdfError::Kind::ReferenceDepth);
  const PdfObject direct = PdfObject::integer(5);
  EXPECT_EQ(*resolve(document, direct, 0), &direct);
}

TEST(Resolve, SelfReferenceIsADepthError) {
  const auto document = fixture();
  for (const std::uint64_t depth : {std::uint64_t{256}, kUnlimited}) {
    auto result = resolve_optional(document, ref(5), depth);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), PdfError::Kind::ReferenceDepth);
    EXPECT_EQ(std::get<PdfError::ReferenceDepth>(result.error().fields()).limit, depth);
  }
}

TEST(Resolve, MissingTargetIsAnErrorOnlyForThePlainResolve) {
  const auto document = fixture();
  auto optional = resolve_optional(document, ref(99), 256);
  ASSERT_TRUE(optional.has_value());
  EXPECT_EQ(*optional, nullptr);
  // The missing-target test comes before the hop test, even at depth 0.
  for (const std::uint64_t depth : {std::uint64_t{256}, std::uint64_t{0}}) {
    auto plain = resolve(document, ref(99), depth);
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().kind(), PdfError::Kind::UnexpectedObject);
    EXPECT_EQ(plain.error().message(),
              "required object has an unexpected type: missing indirect object");
  }
  // A stored null object is not missing.
  auto null = resolve(document, ref(7), 256);
  ASSERT_TRUE(null.has_value());
  EXPECT_TRUE((*null)->is_null());
}

TEST(Resolve, LongChainsWithLiftedLimitsStayOffTheStack) {
  constexpr std::uint32_t kLength = 20000;
  std::vector<platform::ReaderDocument::ObjectEntry> objects;
  for (std::uint32_t n = 2; n <= kLength; ++n) objects.emplace_back(PdfObjectId{n, 0}, ref(n + 1));
  objects.push_back({{kLength + 1, 0}, PdfObject::string("end")});
  const auto document = platform::ReaderDocument::from_objects(std::move(objects), {});
  auto end = resolve(document, ref(2), kUnlimited);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*(*end)->as_string(), "end");
  EXPECT_EQ(resolve(document, ref(2), 256).error().kind(), PdfError::Kind::ReferenceDepth);
}

TEST(TypedGetters, GiveValuesOfTheirKindOnly) {
  const auto document = fixture();
  const auto& d = entries(document);
  EXPECT_EQ(*resolved_integer(document, d, "Int", 256), 7);
  EXPECT_EQ(*resolved_integer(document, d, "IntRef", 256), 42);
  EXPECT_EQ(*resolved_integer(document, d, "Real", 256), std::nullopt);
  EXPECT_EQ(*resolved_integer(document, d, "Absent", 256), std::nullopt);
  EXPECT_EQ(*resolved_integer(document, d, "Missing", 256), std::nullopt);
  EXPECT_EQ(*resolved_name(document, d, "Name", 256), "Direct");
  EXPECT_EQ(*resolved_name(document, d, "NameRef", 256), "Nm");
  EXPECT_EQ(*resolved_name(document, d, "Int", 256), std::nullopt);
  EXPECT_EQ(*resolved_bool(document, d, "Bool", 256), true);
  EXPECT_EQ(*resolved_bool(document, d, "Name", 256), std::nullopt);
  EXPECT_EQ(resolved_integer(document, d, "IntRef", 1).error().kind(),
            PdfError::Kind::ReferenceDepth);
  EXPECT_EQ(resolved_name(document, d, "Loop", 256).error().kind(), PdfError::Kind::ReferenceDepth);
}

// One step to another object: the strict forms keep the depth error, the tolerant form reads
// every failure as nothing; both read a missing target or another kind as nothing.
// An object the file writes but the reader cannot read (2: an integer beyond 64 bits; qpdf reads
// it as null, and the lenient load drops it) is no missing object: every strict form fails with
// the parse error that names it, the tolerant form reads it as nothing, and a reference to an
// object the file never wrote (9) still reads as absent.
TEST(Resolve, ObjectTheReaderCannotReadIsAParseErrorNamingIt) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add(kCatalog);
  pdf.add("[1 99999999999999999999]");
  pdf.add("<< /Lost 2 0 R /Missing 9 0 R >>");
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
  const auto document = platform::ReaderDocument::load(bytes, {false, 1 << 20});
  ASSERT_TRUE(document) << document.error().message;
  const auto& d = *document->find({3, 0})->as_dictionary();
  const auto names_two = [](const PdfError& error) {
    const auto* cause = error.parse_cause();
    const auto* reader = cause != nullptr ? std::get_if<platform::ReaderError>(cause) : nullptr;
    return reader != nullptr && reader->object == PdfObjectId{2, 0};
  };
  EXPECT_TRUE(names_two(resolve(*document, ref(2), 256).error()));
  EXPECT_TRUE(names_two(resolve_optional(*document, ref(2), 256).error()));
  EXPECT_TRUE(names_two(resolved_array(*document, d, "Lost", 256).error()));
  EXPECT_TRUE(names_two(resolved_entry(*document, d, "Lost", 256).error()));
  EXPECT_EQ(tolerant(*document, ref(2), 256), nullptr);
  EXPECT_EQ(*resolved_array(*document, d, "Missing", 256), nullptr);
}

TEST(TypedResolution, StrictAndTolerantForms) {
  const auto document = fixture();
  const auto& d = entries(document);
  struct Case {
    const char* name;
    PdfObject object;
    std::uint64_t depth;
    bool target;                          // the tolerant form reaches an object
    std::optional<std::int64_t> integer;  // what the integer view gives
    bool depth_error;                     // the strict form fails with ReferenceDepth
  };
  const Case cases[] = {
      {"direct integer", PdfObject::integer(5), 0, true, 5, false},
      {"chain within the depth", ref(2), 3, true, 42, false},
      {"chain beyond the depth", ref(2), 2, false, std::nullopt, true},
      {"reference to itself", ref(5), 256, false, std::nullopt, true},
      {"missing target", ref(99), 256, false, std::nullopt, false},
      {"another kind", ref(8), 256, true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto strict = resolve_as(document, c.object, c.depth, &PdfObject::as_integer);
    ASSERT_EQ(strict.has_value(), !c.depth_error) << c.name;
    if (c.depth_error) {
      EXPECT_EQ(std::get<PdfError::ReferenceDepth>(strict.error().fields()).limit, c.depth)
          << c.name;
    } else {
      EXPECT_EQ(*strict, c.integer) << c.name;
    }
    EXPECT_EQ(tolerant_as(document, c.object, c.depth, &PdfObject::as_integer), c.integer)
        << c.name;
    EXPECT_EQ(tolerant(document, c.object, c.depth) != nullptr, c.target) << c.name;
  }

  // Entries by key, in the shapes the walks use.
  EXPECT_EQ(*resolved_dictionary(document, d, "Int", 256), nullptr);
  EXPECT_EQ(*resolved_array(document, d, "Absent", 256), nullptr);
  EXPECT_EQ(*resolved_stream(document, d, "Missing", 256), nullptr);
  const auto text = resolved_as(document, d, "Str", 256, &PdfObject::as_string);
  ASSERT_TRUE(text && *text != nullptr);
  EXPECT_EQ(**text, "text");
  const auto stream = resolve_stream(document, ref(10), 256);
  ASSERT_TRUE(stream && *stream != nullptr);
  EXPECT_EQ(*resolve_as(document, ref(10), 256, dictionary_based), &(*stream)->dictionary);
  EXPECT_EQ(*resolve_dictionary(document, ref(10), 256), nullptr);
  EXPECT_EQ(resolved_array(document, d, "Loop", 256).error().kind(),
            PdfError::Kind::ReferenceDepth);
  EXPECT_EQ(tolerant_as(document, *d.find("Loop"), 256, &PdfObject::as_array), nullptr);

  // An entry of any kind: the target itself, nothing for an absent key or a missing target.
  const auto any = resolved_entry(document, d, "IntRef", 256);
  ASSERT_TRUE(any && *any != nullptr);
  EXPECT_EQ((*any)->as_integer(), 42);
  EXPECT_EQ(*resolved_entry(document, d, "Absent", 256), nullptr);
  EXPECT_EQ(*resolved_entry(document, d, "Missing", 256), nullptr);
  EXPECT_EQ(resolved_entry(document, d, "Loop", 256).error().kind(),
            PdfError::Kind::ReferenceDepth);
}

TEST(EntryTests, PresenceNullAndStrings) {
  const auto document = fixture();
  const auto& d = entries(document);
  const struct {
    const char* key;
    bool contains;
    bool non_null;
    bool non_empty_string;
  } cases[] = {
      {"NullRef", true, false, false},  // a reference to the null object counts as present
      {"Null", false, false, false},    // a direct null does not
      {"Missing", true, false, false},  // a reference to a missing object
      {"Absent", false, false, false}, {"Empty", true, true, false},
      {"EmptyHex", true, true, false}, {"Str", true, true, true},
      {"Int", true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contains_key(d, c.key), c.contains) << c.key;
    EXPECT_EQ(*has_non_null_entry(document, d, c.key, 256), c.non_null) << c.key;
    EXPECT_EQ(*has_non_empty_string_entry(document, d, c.key, 256), c.non_empty_string) << c.key;
  }
  EXPECT_FALSE(has_non_null_entry(document, d, "Loop", 256).has_value());
}

TEST(ObjectKinds, NumbersAndDictionaryBasedObjects) {
  const auto document = fixture();
  EXPECT_EQ(object_number(PdfObject::integer(-3)), -3.0);
  EXPECT_EQ(object_number(PdfObject::real(2.5)), 2.5);
  EXPECT_EQ(object_number(ref(4)), std::nullopt);
  EXPECT_EQ(object_number(PdfObject::name("1")), std::nullopt);
  const PdfObject& stream = *document.find({10, 0});
  ASSERT_NE(dictionary_based(stream), nullptr);
  EXPECT_EQ(*dictionary_based(stream)->find("Kind")->as_name(), "S");
  EXPECT_EQ(dictionary_based(*document.find({6, 0})), document.find({6, 0})->as_dictionary());
  EXPECT_EQ(dictionary_based(PdfObject::array({})), nullptr);
}

// 2 holds /Key, 3 has /Parent 2, 4 has /Parent 3; 5 has /Parent 5 (itself); 6 has /Parent 99.
platform::ReaderDocument parents() {
  PdfBuilder pdf;
  pdf.header();
  pdf.add(kCatalog);
  pdf.add("<< /Key (top) >>");
  pdf.add("<< /Parent 2 0 R >>");
  pdf.add("<< /Parent 3 0 R /Key null >>");
  pdf.add("<< /Parent 5 0 R >>");
  pdf.add("<< /Parent 99 0 R >>");
  return load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
}

PdfResult<std::optional<std::string>> text_of(const PdfObject& value) {
  if (const auto* s = value.as_string()) return std::optional<std::string>(*s);
  return std::optional<std::string>();
}

TEST(WalkInherited, ClimbsWithinTheDepth) {
  const auto document = parents();
  const auto& child = *document.find({3, 0})->as_dictionary();
  const auto& grandchild = *document.find({4, 0})->as_dictionary();
  auto found = walk_inherited(document, child, "Key", 1, text_of);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, "top");
  // A null value does not hold the key; the grandparent is one climb too far at depth 1.
  auto too_far = walk_inherited(document, grandchild, "Key", 1, text_of);
  ASSERT_FALSE(too_far.has_value());
  EXPECT_EQ(too_far.error().kind(), PdfError::Kind::ReferenceDepth);
  EXPECT_EQ(std::get<PdfError::ReferenceDepth>(too_far.error().fields()).limit, 1u);
  EXPECT_EQ(*walk_inherited(document, grandchild, "Key", 2, text_of), "top");
  EXPECT_EQ(*walk_inherited(document, grandchild, "Other", 256, text_of), std::nullopt);
  const auto& dangling = *document.find({6, 0})->as_dictionary();
  EXPECT_EQ(*walk_inherited(document, dangling, "Key", 256, text_of), std::nullopt);
}

TEST(WalkInherited, ParentCycleIsADepthError) {
  const auto document = parents();
  const platform::PdfDictionary looped = *document.find({5, 0})->as_dictionary();
  for (const std::uint64_t depth : {std::uint64_t{256}, kUnlimited}) {
    auto result = walk_inherited(document, looped, "Key", depth, text_of);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), PdfError::Kind::ReferenceDepth);
    EXPECT_EQ(std::get<PdfError::ReferenceDepth>(result.error().fields()).limit, depth);
  }
}

TEST(WalkInherited, LongParentChainsWithLiftedLimitsStayOffTheStack) {
  constexpr int kLength = 20000;
  PdfBuilder pdf;
  pdf.header();
  pdf.add(kCatalog);
  pdf.add("<< /Key (root) >>");
  for (int n = 3; n <= kLength; ++n) pdf.add(fmt::format("<< /Parent {} 0 R >>", n - 1));
  const auto document = load_or_die(pdf.finish_with_table("/Root 1 0 R").bytes());
  const auto& leaf = *document.find({kLength, 0})->as_dictionary();
  EXPECT_EQ(*walk_inherited(document, leaf, "Key", kUnlimited, text_of), "root");
  EXPECT_EQ(walk_inherited(document, leaf, "Key", 256, text_of).error().kind(),
            PdfError::Kind::ReferenceDepth);
}

TEST(VisitedSet, EightInlineThenSpilledInInsertionOrder) {
  Visited visited;
  for (std::uint32_t n = 1; n <= 8; ++n) EXPECT_TRUE(visited.insert(n, 0));
  EXPECT_FALSE(visited.is_spilled());
  EXPECT_FALSE(visited.insert(3, 0));
  EXPECT_TRUE(visited.insert(3, 1));
  EXPECT_TRUE(visited.is_spilled());
  EXPECT_EQ(visited.size(), 9u);
  EXPECT_FALSE(visited.insert(8, 0));
  EXPECT_FALSE(visited.insert(3, 1));
  const auto ids = visited.ids();
  EXPECT_EQ(ids.front(), (PdfObjectId{1, 0}));
  EXPECT_EQ(ids.back(), (PdfObjectId{3, 1}));
  // Past the point where the set keeps an index, membership is still exact.
  for (std::uint32_t n = 100; n < 1100; ++n) EXPECT_TRUE(visited.insert(n, 0));
  for (std::uint32_t n = 100; n < 1100; ++n) EXPECT_FALSE(visited.insert(n, 0));
  EXPECT_TRUE(visited.contains({5, 0}));
  EXPECT_FALSE(visited.contains({5, 5}));
  EXPECT_EQ(visited.size(), 1009u);
  // A number too far out for the bits is held apart, and stays found once the bits have grown
  // past it; other generations likewise.
  EXPECT_TRUE(visited.insert(200000, 0));
  EXPECT_TRUE(visited.insert(7, 2));
  for (std::uint32_t n = 2000; n < 70000; ++n) EXPECT_TRUE(visited.insert(n, 0));
  EXPECT_TRUE(visited.insert(200001, 0));
  EXPECT_FALSE(visited.insert(200000, 0));
  EXPECT_FALSE(visited.insert(200001, 0));
  EXPECT_FALSE(visited.insert(7, 2));
  EXPECT_FALSE(visited.contains({200002, 0}));
  EXPECT_FALSE(visited.contains({7, 1}));
  EXPECT_EQ(visited.size(), 1009u + 68003u);
}

TEST(ResourceKeyOrder, IndirectKeysFirstThenDirectByBytes) {
  std::vector<ResourceKey> keys = {ResourceKey::direct("b"), ResourceKey::indirect({5, 0}),
                                   ResourceKey::direct("a"), ResourceKey::indirect({2, 1}),
                                   ResourceKey::indirect({2, 0})};
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys[0].object_id(), (PdfObjectId{2, 0}));
  EXPECT_EQ(keys[1].object_id(), (PdfObjectId{2, 1}));
  EXPECT_EQ(keys[2].object_id(), (PdfObjectId{5, 0}));
  EXPECT_EQ(keys[3].name(), "a");
  EXPECT_EQ(keys[4].name(), "b");
  EXPECT_EQ(keys[4].object_id(), std::nullopt);
}

}  // namespace
}  // namespace vorn::object_resolution
