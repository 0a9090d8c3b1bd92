// The survey of a document: which objects mention each watched name, which have an indirect
// /Type and which are streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf_builder.hpp"
#include "platform/reader.hpp"
#include "platform/reader_values.hpp"

namespace vorn::platform {
namespace {

struct SurveyCase {
  const char* label;
  PdfObjectId id;
  // The object's value as written between "obj" and "endobj".
  std::string value;
  // The watched names that the survey lists the object under.
  std::vector<std::string_view> names;
  bool indirect_type = false;
  bool stream = false;
};

const std::vector<SurveyCase>& survey_cases() {
  static const std::vector<SurveyCase> cases = {
      {"a name as a key", {1, 0}, "<< /EF << /F 4 0 R >> >>", {"EF"}},
      {"a name as a value", {2, 0}, "<< /Type /Font /Subtype /Type1 >>", {"Font"}},
      {"a name deep in arrays", {3, 0}, "[ 1 [ (a) [ [ /DeviceN /Cyan ] ] ] ]", {"DeviceN"}},
      {"a key of nested dictionaries", {4, 0}, "<< /A << /B << /C << /HTP 1 >> >> >> >>",
       {"HTP"}},
      {"a name in an array in a dictionary in an array", {5, 0}, "[ << /X [ 0 /Sig ] >> ]",
       {"Sig"}},
      {"several names, each listed once", {6, 0},
       "<< /AF [ 7 0 R ] /ActualText (t) /K [ << /Type /Font >> << /Type /Font >> ] >>",
       {"Font", "AF", "ActualText"}},
      {"a key of a stream dictionary", {7, 0},
       "<< /Length 5 /CMapName /Identity-H >>\nstream\nabcde\nendstream",
       {"CMapName"}, false, true},
      {"a name only in a stream's data", {8, 0},
       "<< /Length 14 >>\nstream\n/Font /HTP /AF\nendstream", {}, false, true},
      {"a name behind a reference, not followed", {9, 0}, "<< /Entry 1 0 R /List [ 2 0 R ] >>",
       {}},
      {"an indirect /Type", {10, 0}, "<< /Type 11 0 R /Reference [ ] >>", {"Reference"}, true},
      {"the indirect /Type of a stream", {11, 0},
       "<< /Length 0 /Type 2 0 R /HalftoneType 1 >>\nstream\n\nendstream", {"HalftoneType"},
       true, true},
      {"a /Type written directly", {12, 0}, "<< /Type /Sig >>", {"Sig"}},
      {"an indirect /Type below the top", {13, 0}, "<< /Kid << /Type 2 0 R >> >>", {}},
      {"names close to watched ones", {14, 0},
       "<< /Fonts /Fon /EFF /ef /Signature /Sigs /Type /XObject >>", {}},
      {"a name written with an escape", {18, 0}, "<< /Type /F#6fnt >>", {"Font"}},
      {"strings and numbers are no names", {15, 0}, "[ (Font) <4546> 1 2.5 true null ]", {}},
      {"a name longer than any watched one", {16, 0},
       "/" + std::string(100, 'F') + " ", {}},
      {"a bare watched name", {17, 0}, "/DeviceN ", {"DeviceN"}},
      {"a page with annotations", {19, 0}, "<< /Type /Page /Annots [ 3 0 R ] >>", {"Annots"}},
      {"watched names in the other role", {20, 0},
       "<< /Font << /F1 3 0 R >> /Sig 1 /DeviceN 2 /Names [ /AF /EF /HTP /CMapName /Reference "
       "/ActualText /HalftoneType /Annots ] >>",
       {}},
      {"an object of another generation", {40, 2}, "<< /EF << >> /Type 3 0 R >>", {"EF"},
       true},
  };
  return cases;
}

ReaderDocument surveyed_document(PdfNamePool& names) {
  std::vector<ObjectEntry> objects;
  for (const auto& c : survey_cases()) {
    const std::string text = std::to_string(c.id.object_number) + " " +
                             std::to_string(c.id.generation) + " obj\n" + c.value +
                             "\nendobj\n";
    values::PlainObjectParser parser(text, names);
    std::optional<PdfObject> value = parser.parse(0, c.id);
    EXPECT_TRUE(value.has_value()) << c.label;
    objects.push_back({c.id, value ? std::move(*value) : PdfObject::null()});
  }
  // Built in another order than the ids': the document sorts them.
  std::swap(objects.front(), objects.back());
  return ReaderDocument::from_objects(std::move(objects), PdfDictionary{});
}

std::vector<PdfObjectId> listed(const SurveyIds& ids) { return {ids.begin(), ids.end()}; }

bool lists(const SurveyIds& ids, PdfObjectId id) {
  const auto all = listed(ids);
  return std::find(all.begin(), all.end(), id) != all.end();
}

// The list of each watched name, in the order of `kWatchedNames`.
template <std::size_t... Index>
std::array<const SurveyIds*, kWatchedNames.size()> lists_of_names(
    const ObjectSurvey& survey, std::index_sequence<Index...>) {
  return {&survey.naming(kWatchedNames[Index].name.data())...};
}

TEST(ObjectSurvey, ListsWhatEachValueMentionsOfItsOwn) {
  PdfNamePool names;
  const ReaderDocument document = surveyed_document(names);
  const ObjectSurvey& survey = document.survey();
  const auto names_lists =
      lists_of_names(survey, std::make_index_sequence<kWatchedNames.size()>());
  for (const auto& c : survey_cases()) {
    SCOPED_TRACE(c.label);
    for (std::size_t index = 0; index < kWatchedNames.size(); ++index) {
      const std::string_view name = kWatchedNames[index].name;
      const bool expected = std::find(c.names.begin(), c.names.end(), name) != c.names.end();
      EXPECT_EQ(lists(*names_lists[index], c.id), expected) << name;
      EXPECT_EQ(names_lists[index]->contains(c.id), expected) << name;
    }
    EXPECT_EQ(lists(survey.with_indirect_type(), c.id), c.indirect_type);
    EXPECT_EQ(lists(survey.streams(), c.id), c.stream);
  }
  // Every list ascends, each id once, whatever the order the objects were given in.
  std::vector<const SurveyIds*> all(names_lists.begin(), names_lists.end());
  all.push_back(&survey.with_indirect_type());
  all.push_back(&survey.streams());
  for (const SurveyIds* ids : all) {
    const auto listed_ids = listed(*ids);
    EXPECT_TRUE(std::ranges::adjacent_find(listed_ids, std::greater_equal<>()) ==
                listed_ids.end());
  }
}

// A load surveys what it read: objects of object streams, and, in a load whose table lets go
// of each object once read, each object as it was read (a stream whose /Length names another
// object among them), without reading any again.
TEST(ObjectSurvey, ALoadSurveysEveryObjectItHolds) {
  fixtures::PdfBuilder compressed;
  compressed.header("1.7");
  compressed.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  compressed.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  compressed.stream(3, "/CMapName /Identity-H", "begincmap endcmap");
  compressed.object_stream(5, {{4, "<< /EF << /F 3 0 R >> /Type 2 0 R >>"}});
  compressed.finish_with_xref_stream(6, "/Root 1 0 R");
  fixtures::PdfBuilder plain;
  plain.header("1.7");
  plain.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  plain.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  plain.object(3, "<< /Length 6 0 R /CMapName /Identity-H >>\nstream\nbegincmap\nendstream");
  plain.object(4, "<< /EF << /F 3 0 R >> /Type 2 0 R >>");
  plain.object(6, "9");
  plain.finish_with_table("/Root 1 0 R");
  for (const bool read_again : {false, true}) {
    SCOPED_TRACE(read_again ? "a table that lets go" : "a table that holds");
    ReaderLoadOptions options;
    options.view_input = read_again;
    options.read_again = read_again;
    const auto document =
        ReaderDocument::load((read_again ? plain : compressed).bytes(), options);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->table_read_plainly(), read_again);
    const ObjectSurvey& survey = document->survey();
    EXPECT_EQ(listed(survey.naming("CMapName")), (std::vector<PdfObjectId>{{3, 0}}));
    EXPECT_EQ(listed(survey.naming("EF")), (std::vector<PdfObjectId>{{4, 0}}));
    EXPECT_EQ(listed(survey.with_indirect_type()), (std::vector<PdfObjectId>{{4, 0}}));
    // The object stream and the cross-reference stream are streams too.
    EXPECT_EQ(listed(survey.streams()),
              read_again ? (std::vector<PdfObjectId>{{3, 0}})
                         : (std::vector<PdfObjectId>{{3, 0}, {5, 0}, {6, 0}}));
    EXPECT_TRUE(survey.naming("Font").empty());
    // The survey read no object again (the load's own checks read a few: the catalog, the page
    // tree root).
    if (read_again) {
      EXPECT_LT(document->objects().reads_again(), document->objects().size());
    }
  }
}

// Objects added in any order, one of them twice with other values, as a load that surveys each
// object as it reads it may add them.
TEST(ObjectSurvey, ObjectsAddedInAnyOrderAreListedAscendingOnce) {
  ObjectSurvey survey;
  const PdfObject ef = PdfObject::dictionary(
      PdfDictionary::from_entries({{"EF", PdfObject::dictionary({})}}));
  const PdfObject sig = PdfObject::name("Sig");
  survey.add({9, 0}, ef);
  survey.add({4, 0}, ef);
  survey.add({7, 1}, ef);
  survey.add({4, 0}, sig);
  survey.add({2, 0}, ef);
  const PdfObject font = PdfObject::name("Font");
  survey.add({5, 0}, font);
  survey.add({3, 0}, font);
  survey.add({5, 0}, font);
  survey.finish();
  EXPECT_EQ(listed(survey.naming("EF")),
            (std::vector<PdfObjectId>{{2, 0}, {4, 0}, {7, 1}, {9, 0}}));
  EXPECT_EQ(listed(survey.naming("Sig")), (std::vector<PdfObjectId>{{4, 0}}));
  EXPECT_EQ(listed(survey.naming("Font")), (std::vector<PdfObjectId>{{3, 0}, {5, 0}}));
}

TEST(ObjectSurvey, MergedListsGiveEachIdOnceInAscendingOrder) {
  PdfNamePool names;
  const ReaderDocument document = surveyed_document(names);
  const ObjectSurvey& survey = document.survey();
  // Sig: 5, 12; indirect /Type: 10, 11, 40 2; streams: 7, 8, 11; CMapName: 7.
  MergedIds merged(survey.naming("Sig"), survey.with_indirect_type(), survey.streams(),
                   survey.naming("CMapName"));
  std::vector<PdfObjectId> run;
  while (const auto id = merged.next()) run.push_back(*id);
  EXPECT_EQ(run, (std::vector<PdfObjectId>{
                     {5, 0}, {7, 0}, {8, 0}, {10, 0}, {11, 0}, {12, 0}, {40, 2}}));
  MergedIds spent(survey.naming("DeviceN"), survey.naming("Reference"));
  EXPECT_EQ(spent.next(), (PdfObjectId{3, 0}));
  EXPECT_EQ(spent.next(), (PdfObjectId{10, 0}));
  EXPECT_EQ(spent.next(), (PdfObjectId{17, 0}));
  EXPECT_EQ(spent.next(), std::nullopt);
  EXPECT_EQ(spent.next(), std::nullopt);
}

}  // namespace
}  // namespace vorn::platform
