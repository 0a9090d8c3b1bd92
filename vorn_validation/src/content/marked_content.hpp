#pragma once

// The open marked-content sequences of a page. Every question that content asks about them is
// about all of them at once ("some open sequence is an artifact", "the MCID of the innermost
// sequence that has one"), so each sequence carries the answers for itself and every sequence
// open below it, set when it is pushed: the innermost one answers in constant time however many
// are open.

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::content_support {

// One open marked-content sequence.
struct MarkedContent {
  bool actual_text_present = false;
  bool lang_present = false;
  std::optional<std::int64_t> mcid;
  bool is_artifact = false;
  // The sequence has an MCID.
  bool is_tagged_content = false;
  // Its MCID is one that a structure element with a language refers to on the current page.
  bool tagged_with_language = false;

  // The same facts over this sequence and every sequence open below it (set by
  // `open_marked_content`).
  struct Enclosing {
    bool actual_text_present = false;
    bool lang_present = false;
    bool is_artifact = false;
    bool is_tagged_content = false;
    bool tagged_with_language = false;
    // The MCID of the innermost of them that has one.
    std::optional<std::int64_t> innermost_mcid;

    friend bool operator==(const Enclosing&, const Enclosing&) = default;
  };
  Enclosing enclosing;
};

using OpenMarkedContent = std::vector<MarkedContent>;

// Pushes `sequence` onto `open` with its enclosing facts.
inline void open_marked_content(OpenMarkedContent& open, MarkedContent sequence) {
  auto enclosing = open.empty() ? MarkedContent::Enclosing{} : open.back().enclosing;
  enclosing.actual_text_present |= sequence.actual_text_present;
  enclosing.lang_present |= sequence.lang_present;
  enclosing.is_artifact |= sequence.is_artifact;
  enclosing.is_tagged_content |= sequence.is_tagged_content;
  enclosing.tagged_with_language |= sequence.tagged_with_language;
  if (sequence.mcid) enclosing.innermost_mcid = sequence.mcid;
  sequence.enclosing = enclosing;
  open.push_back(std::move(sequence));
}

// The facts over all open sequences (all false when none is open).
inline MarkedContent::Enclosing all_open(const OpenMarkedContent& open) {
  return open.empty() ? MarkedContent::Enclosing{} : open.back().enclosing;
}

}  // namespace vorn::content_support
