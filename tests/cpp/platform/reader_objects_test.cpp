#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pdf_builder.hpp"
#include "platform/reader.hpp"

namespace vorn::platform {
namespace {

using fixtures::PdfBuilder;

using Kind = PdfObject::Kind;

// The address behind whichever typed view the value's kind has: equal addresses mean one shared
// node. Null for the kinds held in place.
const void* node_of(const PdfObject& object) {
  switch (object.kind()) {
    case Kind::Name: return object.as_name();
    case Kind::String: return object.as_string();
    case Kind::Array: return object.as_array();
    case Kind::Dictionary: return object.as_dictionary();
    case Kind::Stream: return object.as_stream();
    default: return nullptr;
  }
}

// How many of the typed views answer: exactly one for every kind but null.
int views_answering(const PdfObject& object) {
  return int{object.as_bool().has_value()} + int{object.as_integer().has_value()} +
         int{object.as_real().has_value()} + int{object.as_name() != nullptr} +
         int{object.as_string() != nullptr} + int{object.as_array() != nullptr} +
         int{object.as_dictionary() != nullptr} + int{object.as_stream() != nullptr} +
         int{object.as_reference().has_value()};
}

PdfStream stream_with(std::string data) {
  PdfStream stream;
  stream.dictionary.set("Length", PdfObject::integer(static_cast<std::int64_t>(data.size())));
  stream.stored_data = std::make_shared<const std::string>(std::move(data));
  stream.data_offset = 17;
  return stream;
}

struct ValueCase {
  const char* label;
  std::function<PdfObject()> make;
  Kind kind;
  // Checks that the value reads back as it was built.
  std::function<bool(const PdfObject&)> reads_back;
};

const std::vector<ValueCase>& value_cases() {
  static const std::vector<ValueCase> cases = {
      {"null", [] { return PdfObject::null(); }, Kind::Null,
       [](const PdfObject& o) { return o.is_null(); }},
      {"default", [] { return PdfObject(); }, Kind::Null,
       [](const PdfObject& o) { return o.is_null(); }},
      {"false", [] { return PdfObject::boolean(false); }, Kind::Boolean,
       [](const PdfObject& o) { return o.as_bool() == false; }},
      {"true", [] { return PdfObject::boolean(true); }, Kind::Boolean,
       [](const PdfObject& o) { return o.as_bool() == true; }},
      {"integer min", [] { return PdfObject::integer(INT64_MIN); }, Kind::Integer,
       [](const PdfObject& o) { return o.as_integer() == INT64_MIN; }},
      {"integer max", [] { return PdfObject::integer(INT64_MAX); }, Kind::Integer,
       [](const PdfObject& o) { return o.as_integer() == INT64_MAX; }},
      {"real", [] { return PdfObject::real(-2.5e300); }, Kind::Real,
       [](const PdfObject& o) { return o.as_real() == -2.5e300; }},
      {"empty name", [] { return PdfObject::name(""); }, Kind::Name,
       [](const PdfObject& o) { return *o.as_name() == ""; }},
      {"name with NUL", [] { return PdfObject::name(std::string("a\0b", 3)); }, Kind::Name,
       [](const PdfObject& o) { return *o.as_name() == std::string("a\0b", 3); }},
      {"long string", [] { return PdfObject::string(std::string(100000, 's')); }, Kind::String,
       [](const PdfObject& o) { return *o.as_string() == std::string(100000, 's'); }},
      {"empty array", [] { return PdfObject::array({}); }, Kind::Array,
       [](const PdfObject& o) { return o.as_array()->empty(); }},
      {"nested array",
       [] {
         return PdfObject::array(
             {PdfObject::integer(1), PdfObject::array({PdfObject::name("Inner")})});
       },
       Kind::Array,
       [](const PdfObject& o) {
         const PdfArray& a = *o.as_array();
         return a.size() == 2 && a[0].as_integer() == 1 &&
                *(*a[1].as_array())[0].as_name() == "Inner";
       }},
      {"dictionary",
       [] {
         PdfDictionary d;
         d.set("Kids", PdfObject::array({PdfObject::reference({4, 0})}));
         d.set("Null", PdfObject::null());
         return PdfObject::dictionary(std::move(d));
       },
       Kind::Dictionary,
       [](const PdfObject& o) {
         const PdfDictionary& d = *o.as_dictionary();
         return d.size() == 2 && d.find("Null")->is_null() &&
                (*d.find("Kids")->as_array())[0].as_reference() == PdfObjectId{4, 0};
       }},
      {"stream", [] { return PdfObject::stream(stream_with("data")); }, Kind::Stream,
       [](const PdfObject& o) {
         const PdfStream& s = *o.as_stream();
         return s.data() == "data" && s.data_offset == 17u &&
                s.dictionary.find("Length")->as_integer() == 4;
       }},
      {"reference",
       [] {
         return PdfObject::reference({4294967295u, 65535});
       },
       Kind::Reference,
       [](const PdfObject& o) {
         return o.as_reference() == PdfObjectId{4294967295u, 65535};
       }},
  };
  return cases;
}

static_assert(sizeof(PdfObject) == 16);
static_assert(sizeof(ReaderDocument::ObjectEntry) == 24);

TEST(PdfObjectValues, EveryKindReadsBackThroughItsViewOnly) {
  for (const ValueCase& c : value_cases()) {
    const PdfObject object = c.make();
    EXPECT_EQ(object.kind(), c.kind) << c.label;
    EXPECT_TRUE(c.reads_back(object)) << c.label;
    EXPECT_EQ(views_answering(object), c.kind == Kind::Null ? 0 : 1) << c.label;
    EXPECT_EQ(object.is_null(), c.kind == Kind::Null) << c.label;
    EXPECT_EQ(object.is_reference(), c.kind == Kind::Reference) << c.label;
  }
}

// Copies share the node and read back alike, and outlive the value they were taken from; a
// move hands the node over and leaves null behind; assignments release what they replace
// (the sanitizer build finds a leak or a double release).
TEST(PdfObjectValues, CopiesShareTheirNodeAndMovesLeaveNull) {
  for (const ValueCase& c : value_cases()) {
    auto original = std::make_unique<PdfObject>(c.make());
    const void* node = node_of(*original);
    PdfObject copy = *original;
    EXPECT_EQ(node_of(copy), node) << c.label;
    original.reset();
    EXPECT_TRUE(c.reads_back(copy)) << c.label;

    PdfObject moved = std::move(copy);
    EXPECT_TRUE(copy.is_null()) << c.label;  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(node_of(moved), node) << c.label;
    EXPECT_TRUE(c.reads_back(moved)) << c.label;

    PdfObject assigned = PdfObject::name("replaced");
    assigned = moved;
    EXPECT_EQ(node_of(assigned), node) << c.label;
    PdfObject move_assigned = PdfObject::array({PdfObject::string("replaced")});
    move_assigned = std::move(assigned);
    EXPECT_TRUE(assigned.is_null()) << c.label;  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(c.reads_back(move_assigned)) << c.label;

    const PdfObject& self = move_assigned;
    move_assigned = self;
    EXPECT_TRUE(c.reads_back(move_assigned)) << c.label;
  }
}

// A value takes the place of the container that holds it, by copy and by move.
TEST(PdfObjectValues, AValueReplacesTheContainerThatHoldsIt) {
  PdfObject value = PdfObject::array({PdfObject::array({PdfObject::string("inner")})});
  value = (*value.as_array())[0];
  ASSERT_NE(value.as_array(), nullptr);
  PdfObject element = (*value.as_array())[0];
  value = std::move(element);
  EXPECT_EQ(*value.as_string(), "inner");
}

// The copies of a stream share its record and its data; the copies of a dictionary entry or
// array element share the element's node with the container.
TEST(PdfObjectValues, ContainersHandOutTheirElementsByTheSharedNode) {
  const PdfObject array = PdfObject::array({PdfObject::stream(stream_with("bytes"))});
  const PdfObject element = (*array.as_array())[0];
  EXPECT_EQ(element.as_stream(), (*array.as_array())[0].as_stream());
  const PdfStream record_copy = *element.as_stream();
  EXPECT_EQ(record_copy.stored_data.get(), element.as_stream()->stored_data.get());
}

// Values nested as deep as the reader's copy lets them (1024 levels) are built, copied and
// destroyed; arrays and dictionaries alternate.
TEST(PdfObjectValues, DeeplyNestedValuesAreDestroyedWhole) {
  PdfObject value = PdfObject::integer(7);
  for (int level = 0; level < 1025; ++level) {
    if (level % 2 == 0) {
      value = PdfObject::array({PdfObject::name("x"), std::move(value)});
    } else {
      PdfDictionary d;
      d.set("A", std::move(value));
      value = PdfObject::dictionary(std::move(d));
    }
  }
  const PdfObject copy = value;
  value = PdfObject::null();
  const PdfObject* current = &copy;
  int levels = 0;
  while (current->kind() != Kind::Integer) {
    current = current->as_array() != nullptr ? &(*current->as_array())[1]
                                             : current->as_dictionary()->find("A");
    ++levels;
  }
  EXPECT_EQ(levels, 1025);
  EXPECT_EQ(current->as_integer(), 7);
}

// Copies taken and dropped on several threads at once leave the shared node intact.
TEST(PdfObjectValues, ThreadsCopyAndDropOneNodeAtOnce) {
  const PdfObject shared = PdfObject::array({PdfObject::string("shared"), PdfObject::name("n")});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        PdfObject copy = shared;
        PdfObject element = (*copy.as_array())[i % 2];
        copy = PdfObject::null();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*(*shared.as_array())[0].as_string(), "shared");
}

TEST(PdfNamePoolTest, EqualShortNamesShareOneNode) {
  const std::string longest(PdfNamePool::kMaxNameLength, 'L');
  const std::string too_long(PdfNamePool::kMaxNameLength + 1, 'L');
  const struct {
    const char* label;
    std::string first;
    std::string second;
    bool shared;
  } cases[] = {
      {"same name", "Type", "Type", true},
      {"empty name", "", "", true},
      {"name with NUL", std::string("a\0b", 3), std::string("a\0b", 3), true},
      {"names differing in the last byte", "Font1", "Font2", false},
      {"a name and its prefix", "Font", "Fon", false},
      {"longest pooled name", longest, longest, true},
      {"name one byte too long", too_long, too_long, false},
  };
  for (const auto& c : cases) {
    PdfNamePool pool;
    const PdfObject first = pool.name(c.first);
    const PdfObject second = pool.name(c.second);
    ASSERT_EQ(first.kind(), Kind::Name) << c.label;
    EXPECT_EQ(*first.as_name(), c.first) << c.label;
    EXPECT_EQ(*second.as_name(), c.second) << c.label;
    EXPECT_EQ(first.as_name() == second.as_name(), c.shared) << c.label;
  }
}

// The pool keeps finding its names while it grows, holds at most `kMaxNames` of them, and a
// name that finds it full is still a name, only not shared.
TEST(PdfNamePoolTest, PoolGrowsUpToItsBoundThenStopsPooling) {
  PdfNamePool pool;
  const PdfObject first = pool.name("n0");
  for (std::size_t i = 1; i < PdfNamePool::kMaxNames; ++i) pool.name("n" + std::to_string(i));
  EXPECT_EQ(pool.size(), PdfNamePool::kMaxNames);
  EXPECT_EQ(pool.name("n0").as_name(), first.as_name());
  const PdfObject late = pool.name("late");
  EXPECT_EQ(*late.as_name(), "late");
  EXPECT_NE(pool.name("late").as_name(), late.as_name());
  EXPECT_EQ(pool.size(), PdfNamePool::kMaxNames);
}

// A loaded document holds one node per distinct short name, across objects, arrays,
// dictionary values and the trailer alike, whether the reader's own parser or qpdf read them.
TEST(PdfNamePoolTest, LoadedDocumentSharesRepeatedNames) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.add("[/a /a /b /a]");
  pdf.add("<< /K /a /L [/b] /a 1 >>");
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R /Mark /Catalog").bytes();
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "plain parser" : "qpdf");
    ReaderLoadOptions options;
    options.parse_plain_objects = plain;
    const auto document = ReaderDocument::load(bytes, options);
    ASSERT_TRUE(document.has_value()) << document.error().message;

    const PdfArray& array = *document->find({3, 0})->as_array();
    const PdfDictionary& dictionary = *document->find({4, 0})->as_dictionary();
    const std::string* a = array[0].as_name();
    const std::string* b = array[2].as_name();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(array[1].as_name(), a);
    EXPECT_EQ(array[3].as_name(), a);
    EXPECT_EQ(dictionary.find("K")->as_name(), a);
    EXPECT_EQ((*dictionary.find("L")->as_array())[0].as_name(), b);
    const PdfObject* catalog_type = document->find({1, 0})->as_dictionary()->find("Type");
    EXPECT_EQ(document->trailer().find("Mark")->as_name(), catalog_type->as_name());
    // Keys come from the same pool: the key /a is the name /a, and /Type is one node in every
    // dictionary that has it.
    const auto key_of = [](const PdfDictionary& d, std::string_view key) {
      for (const auto& entry : d.entries())
        if (entry.key == key) return &entry.key.str();
      return static_cast<const std::string*>(nullptr);
    };
    EXPECT_EQ(key_of(dictionary, "a"), a);
    EXPECT_EQ(key_of(*document->find({1, 0})->as_dictionary(), "Type"),
              key_of(*document->find({2, 0})->as_dictionary(), "Type"));
  }
}

TEST(PdfNameKeys, CompareAsTheirBytes) {
  const PdfName type("Type");
  const PdfName empty;
  EXPECT_EQ(type, "Type");
  EXPECT_EQ(type, std::string("Type"));
  EXPECT_EQ(type, std::string_view("Type"));
  EXPECT_EQ(type, PdfName(std::string("Type")));
  EXPECT_NE(type, "Typ");
  EXPECT_LT(type, "Typf");
  EXPECT_LT(PdfName("A"), PdfName("B"));
  EXPECT_LT(empty, type);
  EXPECT_EQ(empty, "");
  EXPECT_TRUE(empty.empty());
  const std::string& bytes = type;
  EXPECT_EQ(bytes, "Type");
  // A key made from a value that is not a name is the empty name.
  EXPECT_EQ(PdfName(PdfObject::string("Type")), "");
}

// A dictionary keeps its entries sorted and unique whatever order they are built, set and
// erased in; copies are independent.
TEST(PdfDictionaryEntries, StaySortedAndUniqueThroughChanges) {
  const auto keys = [](const PdfDictionary& d) {
    std::string out;
    for (const auto& entry : d.entries())
      out += entry.key.str() + "=" + std::to_string(entry.value.as_integer().value_or(-1)) + " ";
    return out;
  };
  std::vector<PdfDictionary::Entry> entries;
  for (const auto& [key, value] : {std::pair{"C", 1}, {"A", 2}, {"C", 3}, {"B", 4}, {"A", 5}})
    entries.push_back({key, PdfObject::integer(value)});
  PdfDictionary d = PdfDictionary::from_entries(std::move(entries));
  EXPECT_EQ(keys(d), "A=5 B=4 C=3 ");
  const PdfDictionary copy = d;
  d.set("AB", PdfObject::integer(6));
  d.set("C", PdfObject::integer(7));
  d.erase("A");
  d.erase("missing");
  EXPECT_EQ(keys(d), "AB=6 B=4 C=7 ");
  EXPECT_EQ(keys(copy), "A=5 B=4 C=3 ");
  // A copy taken out of a value shares its block until it is changed.
  const PdfObject value = PdfObject::dictionary(copy);
  PdfDictionary taken = *value.as_dictionary();
  EXPECT_EQ(taken.entries().data(), copy.entries().data());
  taken.erase("A");
  taken.set("B", PdfObject::integer(9));
  EXPECT_EQ(keys(taken), "B=9 C=3 ");
  EXPECT_EQ(keys(*value.as_dictionary()), "A=5 B=4 C=3 ");
  d.erase("AB");
  d.erase("B");
  d.erase("C");
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(d.find("C"), nullptr);
  d.set("Z", PdfObject::integer(8));
  EXPECT_EQ(keys(d), "Z=8 ");
}

// Small dictionaries are scanned and larger ones searched: both find every key they hold, with
// its value, and no other (a prefix, a longer key, the empty key, a key past either end).
TEST(PdfDictionaryEntries, FindEveryKeyHeldAndNoOther) {
  for (const int size : {0, 1, 7, 8, 9, 40}) {
    SCOPED_TRACE(size);
    std::vector<PdfDictionary::Entry> entries;
    for (int i = 0; i < size; ++i)
      entries.push_back({"K" + std::to_string(i * 2 + 10), PdfObject::integer(i)});
    const PdfDictionary d = PdfDictionary::from_entries(std::move(entries));
    for (int i = 0; i < size; ++i) {
      const PdfObject* value = d.find("K" + std::to_string(i * 2 + 10));
      ASSERT_NE(value, nullptr) << i;
      EXPECT_EQ(value->as_integer(), i);
      EXPECT_EQ(d.find("K" + std::to_string(i * 2 + 11)), nullptr) << i;
    }
    for (const char* absent : {"", "K", "K1", "K100", "A", "Z", "K10 "})
      EXPECT_EQ(d.find(absent), nullptr) << absent;
  }
}

// Empty names, strings, arrays and dictionaries hold no node: they read as empty values of
// their kind, and a document holds any number of them for 16 bytes each.
TEST(PdfObjectValues, EmptyValuesHoldNoNode) {
  const PdfObject values[] = {PdfObject::name(""), PdfObject::string(""), PdfObject::array({}),
                              PdfObject::dictionary(PdfDictionary())};
  for (const PdfObject& value : values) {
    EXPECT_EQ(views_answering(value), 1);
    EXPECT_EQ(held_cost(value).bytes, sizeof(PdfObject));
  }
  EXPECT_TRUE(values[2].as_array()->empty());
  EXPECT_EQ(values[2].as_array()->begin(), values[2].as_array()->end());
  EXPECT_TRUE(values[3].as_dictionary()->entries().empty());
  EXPECT_TRUE(same_value(values[2], PdfObject::array({})));
  EXPECT_FALSE(same_value(values[2], values[3]));
}

TEST(HeldCostTest, CountsEveryValueOnce) {
  PdfDictionary d;
  d.set("K", PdfObject::array({PdfObject::integer(1), PdfObject::string("s"), PdfObject::null()}));
  const struct {
    const char* label;
    PdfObject value;
    std::uint64_t values;
  } cases[] = {
      {"integer", PdfObject::integer(1), 1},
      {"empty array", PdfObject::array({}), 1},
      {"dictionary of an array of three", PdfObject::dictionary(d), 5},
      {"stream", PdfObject::stream(stream_with("data")), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(held_cost(c.value).values, c.values) << c.label;
  // Deep nesting is walked without recursion.
  PdfObject deep = PdfObject::integer(0);
  for (int i = 0; i < 100000; ++i) deep = PdfObject::array({std::move(deep)});
  EXPECT_EQ(held_cost(deep).values, 100001u);
  // Destroying it recurses once per level: unwind it from the top instead.
  while (const PdfArray* array = deep.as_array()) deep = (*array)[0];
}

// Calls `check` with the options of each load mode: the reader's own parser or qpdf alone,
// strict or lenient.
void for_each_load_mode(const std::function<void(ReaderLoadOptions)>& check) {
  for (const bool plain : {true, false}) {
    for (const bool strict : {true, false}) {
      ReaderLoadOptions options;
      options.parse_plain_objects = plain;
      options.strict = strict;
      check(options);
    }
  }
}

// Once the load holds more values than `max_held_values` and they cost more than
// `max_held_bytes`, it ends with `TooManyValues`, whichever parser read them; one ceiling
// alone ends nothing.
TEST(HeldCostTest, LoadEndsBeyondBothCeilings) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  for (int i = 0; i < 10; ++i) pdf.add("[[0] [0] [0] [0] [0]]");
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
  const struct {
    std::uint64_t max_values;
    std::uint64_t max_bytes;
    bool ends;
  } cases[] = {{50, 1000, true}, {50, 1000000, false}, {1000, 1000, false}};
  for_each_load_mode([&](ReaderLoadOptions mode) {
    for (const auto& c : cases) {
      ReaderLoadOptions options = mode;
      options.max_held_values = c.max_values;
      options.max_held_bytes = c.max_bytes;
      const auto document = ReaderDocument::load(bytes, options);
      EXPECT_EQ(!document.has_value(), c.ends)
          << mode.parse_plain_objects << mode.strict << c.max_values;
      if (!document) {
        EXPECT_EQ(document.error().kind, ReaderError::Kind::TooManyValues);
        EXPECT_GT(document.error().held_values, 50u);
      }
    }
  });
}

// The bytes of strings and long names held are bounded by `held_string_inputs` times the input
// and its decoded object streams, plus `held_string_base`, whichever parser read them: a string
// read from a small Flate object stream counts against that stream's decoded data, and the
// ceiling saturates instead of wrapping.
TEST(HeldCostTest, LoadEndsBeyondTheCeilingOnHeldStrings) {
  PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.add("(" + std::string(1000, 'b') + ")");  // 3
  pdf.add("/" + std::string(100, 'c'));         // 4: a name too long to be pooled
  const std::string member = "5 0 (" + std::string(6000, 'a') + ")";
  pdf.stream(6, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", fixtures::flate(member));
  pdf.list(fixtures::XrefEntry::compressed(5, 6, 0));
  const std::string bytes = pdf.finish_with_xref_stream(7, "/Root 1 0 R").bytes();
  ASSERT_LT(bytes.size(), 2000u);
  constexpr std::uint64_t kAll = UINT64_MAX;
  const struct {
    std::uint64_t inputs;
    std::uint64_t base;
    bool ends;
  } cases[] = {{0, 7099, true},         {0, 7100, false},       {1, 0, false},
               {1, kAll - 1000, false}, {kAll - 1, kAll, false}};
  for_each_load_mode([&](ReaderLoadOptions mode) {
    for (const auto& c : cases) {
      ReaderLoadOptions options = mode;
      options.held_string_inputs = c.inputs;
      options.held_string_base = c.base;
      const auto document = ReaderDocument::load(bytes, options);
      EXPECT_EQ(!document.has_value(), c.ends)
          << mode.parse_plain_objects << mode.strict << c.inputs << ' ' << c.base;
      if (!document) {
        EXPECT_EQ(document.error().kind, ReaderError::Kind::TooManyStringBytes);
        EXPECT_EQ(document.error().limit, 7099u);
      } else {
        EXPECT_EQ(document->find({5, 0})->as_string()->size(), 6000u);
      }
    }
  });
}

// In-use entries that name objects written nowhere (at offset 0, at another object's header,
// in an object stream that does not list them) end every load once they are more than
// `max_unwritten_entries`, before qpdf reads any of them; entries whose objects stand elsewhere
// in the input (a damaged table, which qpdf rebuilds once) do not count.
TEST(HeldCostTest, EntriesNamingObjectsWrittenNowhereEndTheLoadBeyondTheCeiling) {
  const auto written = [](bool xref_stream, const std::function<void(PdfBuilder&)>& more) {
    PdfBuilder pdf;
    pdf.header();
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
    more(pdf);
    if (xref_stream) return pdf.finish_with_xref_stream(pdf.next_number() + 10, "/Root 1 0 R").bytes();
    return pdf.finish_with_table("/Root 1 0 R").bytes();
  };
  const auto at = [](std::function<std::uint64_t(PdfBuilder&)> offset, int count) {
    return [offset, count](PdfBuilder& pdf) {
      for (int number = 3; number < 3 + count; ++number)
        pdf.list(fixtures::XrefEntry::in_use(number, offset(pdf)));
    };
  };
  const auto zero = [](PdfBuilder&) -> std::uint64_t { return 0; };
  const auto catalog = [](PdfBuilder& pdf) -> std::uint64_t { return *pdf.offset_of(1); };
  const struct {
    const char* name;
    std::string bytes;
    bool ends;
  } cases[] = {
      {"four at offset 0", written(true, at(zero, 4)), true},
      {"three at offset 0", written(true, at(zero, 3)), false},
      {"four at the catalog's header, in a table", written(false, at(catalog, 4)), true},
      {"four written elsewhere",
       written(false,
               [&](PdfBuilder& pdf) {
                 for (int i = 0; i < 4; ++i) pdf.add("(elsewhere)");
                 at(catalog, 4)(pdf);
               }),
       false},
      {"four that an object stream does not list",
       written(true,
               [](PdfBuilder& pdf) {
                 pdf.object_stream(3, {{4, "(four)"}});
                 for (int number = 5; number < 9; ++number)
                   pdf.list(fixtures::XrefEntry::compressed(number, 3, 0));
               }),
       true},
  };
  for_each_load_mode([&](ReaderLoadOptions mode) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " plain " << mode.parse_plain_objects
                                      << " strict " << mode.strict);
      // The default never ends a load so.
      const auto unbounded = ReaderDocument::load(c.bytes, mode);
      EXPECT_TRUE(unbounded || unbounded.error().kind != ReaderError::Kind::UnwrittenEntries);
      ReaderLoadOptions options = mode;
      options.max_unwritten_entries = 3;
      const auto document = ReaderDocument::load(c.bytes, options);
      const bool ended =
          !document && document.error().kind == ReaderError::Kind::UnwrittenEntries;
      EXPECT_EQ(ended, c.ends);
      if (ended) {
        EXPECT_EQ(document.error().limit, 3u);
      }
    }
  });
}

}  // namespace
}  // namespace vorn::platform
