#pragma once

// The executor's record of the stream being run, and of what a decoded stream shows before its
// operations run: shared by the files that run streams and their operators.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "content/content_executor.hpp"
#include "content/content_parser.hpp"
#include "content/content_scan.hpp"
#include "content/content_tokens.hpp"
#include "content/context_texts.hpp"
#include "content/recent_entries.hpp"

namespace vorn::content_support {

// The facts of the stream being run.
struct ContentExecutor::StreamRun {
  std::optional<PdfObjectId> id;
  const ResourceContext& resources;
  PageExecutionState& state;
  std::string_view context;
  // The nesting level of the stream; what it invokes runs one level deeper.
  std::uint64_t depth;
  std::set<std::string> inherited_names;
  // The DefaultGray space of the resources (null when there is none), once looked up.
  std::optional<const platform::PdfObject*> default_gray = std::nullopt;
  // Where the Default space of each device family (gray, RGB, CMYK) was recorded for the stream,
  // once it was.
  std::array<std::optional<SelectionPlace>, 3> device_families = {};
  // The decoded stream when the cache keeps it for the whole run, and where the last literal
  // string of the operation being run starts in it (known when the stream is parsed as it runs).
  std::shared_ptr<const std::string> kept_content = nullptr;
  std::uint64_t string_start = ContentParser::kNoString;
  // Where the stream's finding of text without a language stands in its list, once added: every
  // later text of the stream is the same finding again.
  std::optional<std::size_t> text_language_finding = std::nullopt;
  // The missing font that text was last shown with, and where its finding stands in its list.
  std::shared_ptr<const MissingFont> missing_font_shown = nullptr;
  std::optional<std::size_t> missing_font_finding = std::nullopt;
  // The name each side's colour space was last selected by, as a value of its own: content
  // selects the same few spaces again and again.
  std::array<platform::PdfObject, 2> color_space_names = {};
  // The kind of content of the untagged-content finding made last, when this run made it or
  // met it again, and the count of such findings made then (see `record_untagged_content`).
  std::string_view untagged_kind = {};
  std::uint64_t untagged_findings_made = 0;
  // The position of the operation being run among the stream's operations.
  std::uint64_t operation = 0;
  // The context texts of the stream's operators and resources, each made once, and what the
  // lookups that note no inherited name found (`lookup_resource`).
  ContextTexts texts{context};
  CategoryMap<const platform::PdfObject*> lookups = {};
  // The direct font dictionaries the stream selected, by the resource entry that holds each, with
  // the name it was selected by: each is made once for the stream (its key names the stream's
  // context and that name).
  std::unordered_map<const platform::PdfObject*,
                     std::pair<std::string, std::shared_ptr<const SelectedFont>>>
      direct_fonts = {};
  // The fonts that Tf selected last by names whose lookups find the same again with no other
  // effect, with the name of each direct font: text selects the same few fonts by the same names
  // in turn (`select_font`).
  struct KnownFont {
    std::string name;
    std::shared_ptr<const SelectedFont> font;
    const std::string* direct_name = nullptr;
  };
  RecentEntries<KnownFont> known_fonts = {};

  // The name value `name`, the colour space of the stroking side or the other.
  const platform::PdfObject& color_space_name(bool stroking, std::string_view name) {
    auto& held = color_space_names[stroking ? 1 : 0];
    if (held.kind() != platform::PdfObject::Kind::Name || *held.as_name() != name)
      held = platform::PdfObject::name(std::string(name));
    return held;
  }

  // `bytes` where they stand in the kept stream (the last literal string of the operation,
  // written without escapes), or empty.
  std::string_view in_kept_content(std::string_view bytes) const {
    if (!kept_content || string_start == ContentParser::kNoString || bytes.empty()) return {};
    const std::string_view content = *kept_content;
    const std::uint64_t from = string_start + 1;
    if (from > content.size() || content.size() - from < bytes.size()) return {};
    const auto written = content.substr(from, bytes.size());
    // Nearly always the operand views the very bytes.
    if (written.data() == bytes.data()) return written;
    return written == bytes ? written : std::string_view{};
  }
};

// What one decoded stream shows before its operations run: its inline images, its balance and
// the findings of the byte-level limit scan, worded without the context that each run puts in
// front, and the tokens its operations are parsed from. A nested stream with an object id keeps
// its parsed operations here instead of its tokens, with the decoded stream they view.
struct ContentExecutor::PreparedStream {
  struct Finding {
    std::vector<RuleFailure> ContentExecutionSummary::*list;
    std::optional<PdfObjectId> object_id;
    std::string suffix;
  };
  std::vector<InlineImage> images;
  bool balanced = false;
  bool has_odd_hex_string = false;
  bool has_non_hex_character = false;
  std::vector<Finding> syntax_findings;
  ContentTokens tokens;
  std::shared_ptr<const std::string> content;
  std::vector<ContentOperation> operations;
};

// The lists that the byte-level limit checks write, in the order in which they are merged.
inline constexpr std::vector<RuleFailure> ContentExecutionSummary::*kLimitLists[] = {
    &ContentExecutionSummary::out_of_range_integers,
    &ContentExecutionSummary::out_of_range_reals,
    &ContentExecutionSummary::out_of_range_reals_pdfa_2,
    &ContentExecutionSummary::underflow_reals_pdfa_2,
    &ContentExecutionSummary::overlong_names,
    &ContentExecutionSummary::overlong_strings,
    &ContentExecutionSummary::overlong_strings_pdfa_2,
};

}  // namespace vorn::content_support
