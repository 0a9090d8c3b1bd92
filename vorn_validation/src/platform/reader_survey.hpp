#pragma once

// The survey of a loaded document: made once per load, it says which objects mention each of a
// few watched names, which have an indirect /Type and which are streams, so that an inspection
// looking for objects of one shape reads its few candidates rather than every object.
//
// A value mentions a watched name when the name stands anywhere within the value in the role
// its line gives it: a key of a dictionary (a stream's dictionary included), or a name value.
// References are not followed, so an object that reaches the name only through another object
// does not mention it. A candidate list is therefore a superset of the objects whose own value
// has the shape an inspection looks for: the inspection still tests each candidate as it would
// test every object. (The role keeps lists short: every page's /Resources has a /Font key, while
// only font dictionaries have the name value /Font.)
//
// Each object is surveyed alone, from its id and value (no other object is read), in one walk
// with a stack of its own, and an object that mentions nothing costs nothing: a listed object
// costs 4 bytes per list that names it (8 once an id of another generation than 0 is listed).

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "platform/place_iterator.hpp"

namespace vorn::platform {

class PdfObject;

// Where a watched name counts: as a dictionary key, or as a name value.
enum class NameRole : std::uint8_t { Key, Value };

struct WatchedNameRow {
  std::string_view name;
  NameRole role;
};

// The names the survey watches, each with the inspection that reads its list.
inline constexpr std::array<WatchedNameRow, 12> kWatchedNames = {{
    // document/summary.cpp: dictionaries with a direct /Type /Font
    {"Font", NameRole::Value},
    // structure/catalog_checks.cpp: dictionaries with signature /Reference arrays
    {"Reference", NameRole::Key},
    // structure/embedded_and_optional.cpp: the /AF entry of any object
    {"AF", NameRole::Key},
    // structure/embedded_and_optional.cpp: file specifications with /EF
    {"EF", NameRole::Key},
    // document/actual_text_coverage.cpp: structure elements with /ActualText
    {"ActualText", NameRole::Key},
    // content/devicen_separation.cpp: arrays that begin with /DeviceN
    {"DeviceN", NameRole::Value},
    // content/graphics_state.cpp: ExtGState dictionaries with /HTP
    {"HTP", NameRole::Key},
    // content/graphics_state.cpp: dictionaries with an integer /HalftoneType
    {"HalftoneType", NameRole::Key},
    // document/stream_safety.cpp: signature dictionaries with a direct /Type /Sig
    {"Sig", NameRole::Value},
    // fonts/composite_fonts.cpp: streams with /CMapName
    {"CMapName", NameRole::Key},
    // document/page_tree.hpp: the pages whose annotations are walked
    {"Annots", NameRole::Key},
    // content/graphics_state.cpp: the pages with a transparency /Group
    {"Group", NameRole::Key},
}};

// One of `kWatchedNames`, found when the program is compiled: a name the survey does not watch
// cannot be asked for.
class WatchedName {
 public:
  consteval WatchedName(const char* name)  // NOLINT: written as the name it stands for
      : index_(index_of(name)) {}
  std::size_t index() const { return index_; }

 private:
  static consteval std::size_t index_of(std::string_view name) {
    for (std::size_t index = 0; index < kWatchedNames.size(); ++index) {
      if (kWatchedNames[index].name == name) return index;
    }
    throw "the survey does not watch this name";
  }
  std::size_t index_;
};

// Object ids, ascending once the list is finished. While every id has generation 0 (as producers write them) the
// list keeps the object numbers only, 4 bytes an id; from the first id of another generation it
// keeps every id whole.
class SurveyIds {
 public:
  using Iterator = detail::PlaceIterator<SurveyIds, PdfObjectId>;

  std::size_t size() const { return compact_ ? numbers_.size() : ids_.size(); }
  bool empty() const { return size() == 0; }
  PdfObjectId operator[](std::size_t place) const {
    return compact_ ? PdfObjectId{numbers_[place], 0} : ids_[place];
  }
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }
  // Whether `id` is listed (a finished list: a binary search).
  bool contains(PdfObjectId id) const;

  // Building: ids in any order, then `finish`, which sorts them (when they did not come in
  // ascending order), keeps each once and gives back the room that growing left unused.
  void push_back(PdfObjectId id);
  void finish();

 private:
  bool compact_ = true;
  // Whether every id came above the one before it.
  bool ascending_ = true;
  std::vector<std::uint32_t> numbers_;
  std::vector<PdfObjectId> ids_;
};

class ObjectSurvey {
 public:
  // The objects whose value mentions `name`.
  const SurveyIds& naming(WatchedName name) const { return naming_[name.index()]; }
  // The dictionaries and streams whose /Type entry is a reference.
  const SurveyIds& with_indirect_type() const { return indirect_type_; }
  // Every stream.
  const SurveyIds& streams() const { return streams_; }

  // Building: each object as its value stands when the survey is read, in any order (an object
  // added again with another value is listed under what both values mention, which keeps every
  // list a superset of the objects of a shape); `finish` after the last.
  void add(PdfObjectId id, const PdfObject& value);
  void finish();
  bool finished() const { return finished_; }

 private:
  std::array<SurveyIds, kWatchedNames.size()> naming_;
  SurveyIds indirect_type_;
  SurveyIds streams_;
  // The walk's stack, kept between objects; empty once the survey is finished.
  std::vector<const PdfObject*> pending_;
  bool finished_ = false;
};

// The ids of a few ascending lists as one ascending run, each id once.
class MergedIds {
 public:
  static constexpr std::size_t kMaxLists = 4;
  // The run of at most `kMaxLists` lists, which must outlive it.
  template <std::same_as<SurveyIds>... Lists>
    requires(sizeof...(Lists) <= kMaxLists)
  explicit MergedIds(const Lists&... lists)
      : cursors_{Cursor{&lists, 0}...}, count_(sizeof...(Lists)) {}
  // The least id not given yet; nothing once every list is spent.
  std::optional<PdfObjectId> next();

 private:
  struct Cursor {
    const SurveyIds* list = nullptr;
    std::size_t place = 0;
  };
  std::array<Cursor, kMaxLists> cursors_{};
  std::size_t count_ = 0;
};

}  // namespace vorn::platform
