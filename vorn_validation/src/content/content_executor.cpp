#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/utf8.hpp"
#include "content/content_resources.hpp"
#include "content/content_syntax.hpp"
#include "content/nesting_limit.hpp"
#include "document/language.hpp"
#include "document/object_resolution.hpp"

namespace vorn {

using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;

namespace {

// A text that two objects share exactly when they are equal values: used to intern repeated
// colour selections. Streams are told apart by identity (the document holds each once).
// Containers are walked with an explicit stack.
std::string object_fingerprint(const PdfObject& root) {
  std::string out;
  struct Pending {
    const PdfObject* value;
    const char* suffix;  // written after the value (closing brackets)
  };
  std::vector<Pending> pending{{&root, ""}};
  while (!pending.empty()) {
    const auto [value, suffix] = pending.back();
    pending.pop_back();
    if (value == nullptr) {
      out += suffix;
      continue;
    }
    switch (value->kind()) {
      case PdfObject::Kind::Null: out += "n;"; break;
      case PdfObject::Kind::Boolean: out += *value->as_bool() ? "t;" : "f;"; break;
      case PdfObject::Kind::Integer: out += fmt::format("i{};", *value->as_integer()); break;
      case PdfObject::Kind::Real: {
        const double real = *value->as_real();
        char bytes[sizeof real];
        std::memcpy(bytes, &real, sizeof real);
        out += 'r';
        out.append(bytes, sizeof bytes);
        break;
      }
      case PdfObject::Kind::Name:
        out += fmt::format("/{}:{}", value->as_name()->size(), *value->as_name());
        break;
      case PdfObject::Kind::String:
        out += fmt::format("({}:{}", value->as_string()->size(), *value->as_string());
        break;
      case PdfObject::Kind::Array: {
        out += '[';
        pending.push_back({nullptr, "]"});
        const auto& items = *value->as_array();
        for (auto it = items.rbegin(); it != items.rend(); ++it) pending.push_back({&*it, ""});
        break;
      }
      case PdfObject::Kind::Dictionary: {
        // The keys first (length-prefixed), then the values in key order.
        const auto& entries = value->as_dictionary()->entries();
        out += fmt::format("<{}:", entries.size());
        for (const auto& entry : entries)
          out += fmt::format("{}:{},", entry.key.size(), entry.key.str());
        pending.push_back({nullptr, ">"});
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
          pending.push_back({&it->value, ""});
        break;
      }
      case PdfObject::Kind::Stream:
        out += fmt::format("s{};", static_cast<const void*>(value->as_stream()));
        break;
      case PdfObject::Kind::Reference: {
        const auto id = *value->as_reference();
        out += fmt::format("R{}.{};", id.object_number, id.generation);
        break;
      }
    }
  }
  return out;
}

// Whether an operand could give a limit finding (so that its context text is worth making).
bool may_exceed_limits(const PdfObject& operand) {
  switch (operand.kind()) {
    case PdfObject::Kind::Integer: {
      const auto value = *operand.as_integer();
      return value < INT32_MIN || value > INT32_MAX;
    }
    case PdfObject::Kind::Real: {
      const auto value = static_cast<float>(*operand.as_real());
      return !(value >= -32767.0F && value <= 32767.0F);
    }
    case PdfObject::Kind::String: return operand.as_string()->size() > 32767;
    case PdfObject::Kind::Array: return !operand.as_array()->empty();
    case PdfObject::Kind::Dictionary: return !operand.as_dictionary()->empty();
    default: return false;
  }
}

bool is_name(const PdfObject& object, std::string_view name) {
  const auto* bytes = object.as_name();
  return bytes != nullptr && *bytes == name;
}

}  // namespace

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
  std::optional<const PdfObject*> default_gray = std::nullopt;
};

// What one decoded stream shows before its operations run: its inline images, its balance and
// the findings of the byte-level limit scan, worded without the context that each run puts in
// front. A nested stream with an object id keeps its parsed operations here as well.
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
  std::vector<ContentOperation> operations;
  // The bytes to parse when the byte-level steps rewrote the stream.
  std::optional<std::string> rewritten;
};

namespace {

// The lists that the byte-level limit checks write, in the order in which they are merged.
constexpr std::vector<RuleFailure> ContentExecutionSummary::*kLimitLists[] = {
    &ContentExecutionSummary::out_of_range_integers,
    &ContentExecutionSummary::out_of_range_reals,
    &ContentExecutionSummary::out_of_range_reals_pdfa_2,
    &ContentExecutionSummary::underflow_reals_pdfa_2,
    &ContentExecutionSummary::overlong_names,
    &ContentExecutionSummary::overlong_strings,
    &ContentExecutionSummary::overlong_strings_pdfa_2,
};

}  // namespace

ContentExecutor::ContentExecutor(const platform::ReaderDocument& document,
                                 const SafetyLimits& limits,
                                 content_support::DecodedContentCache& cache,
                                 const std::set<TaggedMarkedContent>& tagged_text_language)
    : document_(document),
      limits_(limits),
      cache_(cache),
      tagged_text_language_(tagged_text_language) {}

ContentExecutionSummary ContentExecutor::take_summary() {
  summary_.decoded_content_bytes = decoded_bytes_;
  return std::move(summary_);
}

void ContentExecutor::merge_limit_findings() {
  auto& scratch = limit_scratch_;
  const auto move_list = [&](std::vector<RuleFailure>& from, std::vector<RuleFailure>& to) {
    for (auto& finding : from) add_finding(to, finding.object_id, std::move(finding.description));
    from.clear();
  };
  move_list(scratch.out_of_range_integers, summary_.out_of_range_integers);
  move_list(scratch.out_of_range_reals, summary_.out_of_range_reals);
  move_list(scratch.out_of_range_reals_pdfa_2, summary_.out_of_range_reals_pdfa_2);
  move_list(scratch.underflow_reals_pdfa_2, summary_.underflow_reals_pdfa_2);
  move_list(scratch.overlong_names, summary_.overlong_names);
  move_list(scratch.overlong_strings, summary_.overlong_strings);
  move_list(scratch.overlong_strings_pdfa_2, summary_.overlong_strings_pdfa_2);
  summary_.has_odd_hex_string = summary_.has_odd_hex_string || scratch.has_odd_hex_string;
  summary_.has_non_hex_character = summary_.has_non_hex_character || scratch.has_non_hex_character;
}

std::size_t ContentExecutor::add_finding(std::vector<RuleFailure>& list,
                                         std::optional<PdfObjectId> id, std::string description) {
  // Equal findings are kept once, and a list keeps at most `kMaxFindingsPerList` distinct ones:
  // content that repeats an operation millions of times must not grow the summary with it.
  // Every occurrence still counts: on the equal finding kept, or past the ceiling on the last.
  if (list.size() >= kMaxFindingsPerList) {
    count_finding_again(list, list.size() - 1);
    return list.size() - 1;
  }
  std::string key =
      id ? fmt::format("{} {} ", id->object_number, id->generation) : std::string("- ");
  key += description;
  const auto [seen, fresh] = findings_seen_[&list].try_emplace(std::move(key), list.size());
  if (!fresh) {
    count_finding_again(list, seen->second);
    return seen->second;
  }
  list.push_back(RuleFailure{id, std::move(description)});
  if (!recording_.empty()) ++recording_.back().findings[{&list, list.size() - 1}];
  return list.size() - 1;
}

void ContentExecutor::count_finding_again(std::vector<RuleFailure>& list, std::size_t position) {
  list[position].occurrences = saturating_add(list[position].occurrences, 1);
  if (!recording_.empty()) ++recording_.back().findings[{&list, position}];
}

PdfResult<void> ContentExecutor::execute_page(const PageEntry& entry, std::uint32_t number) {
  const auto depth = limits_.max_reference_depth;
  const auto* page = entry.resolve(document_);
  if (page == nullptr)
    return std::unexpected(PdfError::unexpected_object("page is not a dictionary"));
  current_page_ = number;
  current_page_object_id_ = entry.object_id();
  images_walked_.clear();
  nested_memo_.clear();
  streams_run_on_page_.clear();

  const auto page_resources = page_tree::inherited_page_resources(document_, *page, limits_);
  if (!page_resources) return std::unexpected(page_resources.error());
  const ResourceContext resources{*page_resources, *page_resources,
                                  !object_resolution::contains_key(*page, "Resources"), true,
                                  false};
  if (object_resolution::contains_key(*page, "AA")) summary_.has_page_or_annotation_actions = true;

  PageExecutionState state;
  const auto context = fmt::format("page {}", number);
  if (auto group = record_group_color_space(*page, resources, context + "/Group"); !group)
    return group;

  if (const auto* contents = page->find("Contents"); contents != nullptr) {
    if (auto run = execute_contents(*contents, resources, state, context, 0); !run) return run;
  }

  const auto* annots_entry = page->find("Annots");
  if (annots_entry == nullptr) return {};
  const auto annots = object_resolution::resolve_optional(document_, *annots_entry, depth);
  if (!annots) return std::unexpected(annots.error());
  if (*annots == nullptr || (*annots)->as_array() == nullptr) return {};
  const auto& list = *(*annots)->as_array();
  if (!list.empty()) summary_.has_annotations = true;
  for (std::size_t index = 0; index < list.size(); ++index) {
    const auto annotation_value =
        object_resolution::resolve_optional(document_, list[index], depth);
    if (!annotation_value) return std::unexpected(annotation_value.error());
    if (*annotation_value == nullptr) continue;
    const auto* annotation = (*annotation_value)->as_dictionary();
    if (annotation == nullptr) continue;
    const auto subtype = object_resolution::resolved_name(document_, *annotation, "Subtype", depth);
    if (!subtype) return std::unexpected(subtype.error());
    if (*subtype == "Widget") summary_.has_widget_annotations = true;
    if (object_resolution::contains_key(*annotation, "A") ||
        object_resolution::contains_key(*annotation, "AA")) {
      summary_.has_page_or_annotation_actions = true;
    }
    const auto* appearance_entry = annotation->find("AP");
    if (appearance_entry == nullptr) continue;
    const auto appearance =
        object_resolution::resolve_optional(document_, *appearance_entry, depth);
    if (!appearance) return std::unexpected(appearance.error());
    if (*appearance == nullptr || (*appearance)->as_dictionary() == nullptr) continue;
    const auto& states = *(*appearance)->as_dictionary();
    for (const auto* key : {"N", "R", "D"}) {
      const auto* value = states.find(key);
      if (value == nullptr) continue;
      const auto appearance_context =
          fmt::format("page {}/annotation {}/appearance /{}", number, index, key);
      if (auto run =
              execute_appearance_entry(*value, *page_resources, state, appearance_context, 0);
          !run) {
        return run;
      }
    }
  }
  return {};
}

PdfResult<void> ContentExecutor::execute_contents(const PdfObject& contents,
                                                  const ResourceContext& resources,
                                                  PageExecutionState& state,
                                                  std::string_view context, std::uint64_t depth) {
  // Arrays of streams (which may nest) are walked with an explicit stack. An array that
  // contains itself would nest without end: it ends at once with the error that any finite
  // depth limit would give it. An array object met again in the same walk (shared by several
  // arrays) is not walked again, so that arrays sharing arrays cost time in their own size, not
  // in the number of paths through them; streams named twice still run twice.
  struct Level {
    const PdfArray* items;
    std::size_t next;
    std::optional<PdfObjectId> id;
  };
  std::vector<Level> levels;
  std::set<PdfObjectId> on_path;
  std::set<PdfObjectId> walked;
  const PdfObject* value = &contents;
  for (;;) {
    if (value != nullptr) {
      if (content_support::nesting_exceeded(limits_, depth, kContentNestingCeiling)) {
        return std::unexpected(content_support::nesting_error(limits_, depth, kContentNestingCeiling,
                                                              "levels of nested content"));
      }
      const auto id = value->as_reference();
      const auto resolved =
          object_resolution::resolve_optional(document_, *value, limits_.max_reference_depth);
      if (!resolved) return std::unexpected(resolved.error());
      const PdfObject* target = *resolved;
      if (target != nullptr) {
        if (const auto* items = target->as_array()) {
          if (id && on_path.contains(*id)) {
            return std::unexpected(content_support::cycle_error(limits_, kContentNestingCeiling,
                                                                "levels of nested content"));
          }
          if (!id || walked.insert(*id).second) {
            if (id) on_path.insert(*id);
            levels.push_back(Level{items, 0, id});
            ++depth;
          }
        } else if (const auto* stream = target->as_stream()) {
          if (auto run = execute_stream(*stream, id, resources, state, context, depth); !run)
            return run;
        }
      }
    }
    if (levels.empty()) return {};
    auto& level = levels.back();
    if (level.next < level.items->size()) {
      value = &(*level.items)[level.next++];
    } else {
      if (level.id) on_path.erase(*level.id);
      levels.pop_back();
      --depth;
      value = nullptr;
    }
  }
}

namespace {

// The facts of a stream before its operations, with findings worded for an empty context.
void prepare_stream_facts(const InlineImageTokenization& tokenized, std::optional<PdfObjectId> id,
                          ContentExecutionSummary& scratch, auto& prepared) {
  prepared.images = tokenized.images;
  const auto ordinary = tokenized.ordinary_content.view();
  prepared.balanced = content_syntax_is_balanced(ordinary);
  if (!prepared.balanced) return;
  inspect_content_syntax_limits(ordinary, id, "", scratch);
  for (const auto list : kLimitLists) {
    for (auto& finding : scratch.*list) {
      prepared.syntax_findings.push_back({list, finding.object_id, std::move(finding.description)});
    }
    (scratch.*list).clear();
  }
  prepared.has_odd_hex_string = scratch.has_odd_hex_string;
  prepared.has_non_hex_character = scratch.has_non_hex_character;
  scratch.has_odd_hex_string = false;
  scratch.has_non_hex_character = false;
}

}  // namespace

PdfResult<void> ContentExecutor::execute_stream(const platform::PdfStream& stream,
                                                std::optional<PdfObjectId> id,
                                                const ResourceContext& resources,
                                                PageExecutionState& state, std::string_view context,
                                                std::uint64_t depth) {
  const auto decoded = content_support::decode_content_stream_cached(
      document_, stream, id, cache_, limits_.max_decoded_stream_size,
      limits_.max_total_decoded_content_size, decoded_bytes_);
  if (!decoded) return std::unexpected(decoded.error());
  const std::string_view content = **decoded;

  // A stream that runs again counts against a bound, so that content whose runs differ along
  // every path, or pages without end sharing one stream, stay bounded in time.
  const bool ran_before = id && !streams_run_.insert(*id).second;
  if (ran_before) {
    const bool on_this_page = !streams_run_on_page_.insert(*id).second;
    if (auto counted = count_run_again(content.size(), nested_runs_ > 0 && on_this_page);
        !counted) {
      return counted;
    }
  } else if (id) {
    streams_run_on_page_.insert(*id);
  }

  StreamRun run{id, resources, state, context, depth, {}};
  ++inherited_names_epoch_;

  // A nested stream with an id is parsed once and kept, while the kept streams stay small.
  std::shared_ptr<const PreparedStream> kept;
  if (id && nested_runs_ > 0) {
    if (const auto found = prepared_streams_.find(*id); found != prepared_streams_.end()) {
      kept = found->second;
    } else if (content.size() <= kPreparedStreamBytes - prepared_stream_bytes_) {
      auto prepared = std::make_shared<PreparedStream>();
      const auto tokenized = tokenize_inline_images(content);
      prepare_stream_facts(tokenized, id, limit_scratch_, *prepared);
      if (prepared->balanced) {
        const auto normalized =
            normalize_digit_suffixed_operators(tokenized.ordinary_content.view());
        prepared->operations = parse_content(normalized.view());
      }
      prepared_stream_bytes_ += content.size();
      kept = prepared_streams_.emplace(*id, std::move(prepared)).first->second;
    }
  }
  if (kept) {
    const auto balanced = apply_stream_facts(*kept, run);
    if (!balanced) return std::unexpected(balanced.error());
    if (!*balanced) return {};
    for (const auto& operation : kept->operations) {
      if (auto done = run_operation(operation, run); !done) return done;
    }
  } else {
    // Any other stream is parsed as it runs, so memory stays within one operation. A stream
    // with an id that runs again keeps its byte-level facts from its second run on, with its
    // rewritten bytes when the byte-level steps changed it.
    std::shared_ptr<const PreparedStream> facts;
    if (id) {
      if (const auto found = stream_facts_.find(*id); found != stream_facts_.end())
        facts = found->second;
    }
    std::string_view text = content;
    std::optional<InlineImageTokenization> tokenized;
    std::optional<ContentBytes> normalized;
    if (facts) {
      if (facts->rewritten) text = *facts->rewritten;
    } else {
      tokenized.emplace(tokenize_inline_images(content));
      auto fresh = std::make_shared<PreparedStream>();
      prepare_stream_facts(*tokenized, id, limit_scratch_, *fresh);
      if (fresh->balanced) {
        normalized.emplace(normalize_digit_suffixed_operators(tokenized->ordinary_content.view()));
        text = normalized->view();
      }
      if (ran_before) {
        if (fresh->balanced &&
            !(tokenized->ordinary_content.is_borrowed() && normalized->is_borrowed())) {
          fresh->rewritten = std::string(text);
        }
        stream_facts_.emplace(*id, fresh);
      }
      facts = std::move(fresh);
    }
    const auto balanced = apply_stream_facts(*facts, run);
    if (!balanced) return std::unexpected(balanced.error());
    if (!*balanced) return {};
    ContentParser parser(text);
    while (auto operation = parser.next()) {
      if (auto done = run_operation(*operation, run); !done) return done;
    }
  }

  if (!run.inherited_names.empty()) {
    std::string names;
    for (const auto& name : run.inherited_names) {
      if (!names.empty()) names += ", ";
      names += "/" + name;
    }
    add_finding(summary_.inherited_resources, id,
                fmt::format("{} refers to resources inherited from its page: {}", context, names));
  }
  return {};
}

PdfResult<bool> ContentExecutor::apply_stream_facts(const PreparedStream& prepared,
                                                    StreamRun& run) {
  const auto& resources = run.resources;
  const auto image_context = fmt::format("{}/inline image", run.context);
  for (const auto& image : prepared.images) {
    if (image.color_space && !resources.uncolored_type3_glyph) {
      auto recorded = record_color_space(PdfObject::name(*image.color_space), resources,
                                         image_context, run.inherited_names);
      if (!recorded) return std::unexpected(recorded.error());
    }
    if (image.has_lzw && !summary_.inline_image_lzw_context)
      summary_.inline_image_lzw_context = image_context;
    if (image.has_invalid_pdfa2_filter && !summary_.inline_image_invalid_filter_context) {
      summary_.inline_image_invalid_filter_context = image_context;
    }
    if (image.has_interpolate && !summary_.inline_image_interpolate_context) {
      summary_.inline_image_interpolate_context = image_context;
    }
    if (image.rendering_intent) {
      auto intent = utf8::lossy_utf8(*image.rendering_intent);
      if (!is_standard_rendering_intent(intent) &&
          !summary_.invalid_rendering_intents.contains(intent)) {
        summary_.invalid_rendering_intents.emplace(std::move(intent), image_context);
      }
    }
  }
  if (!prepared.balanced) return false;
  for (const auto& finding : prepared.syntax_findings) {
    add_finding(summary_.*finding.list, finding.object_id,
                fmt::format("{}{}", run.context, finding.suffix));
  }
  summary_.has_odd_hex_string = summary_.has_odd_hex_string || prepared.has_odd_hex_string;
  summary_.has_non_hex_character = summary_.has_non_hex_character || prepared.has_non_hex_character;
  return true;
}

PdfResult<void> ContentExecutor::run_operation(const ContentOperation& operation, StreamRun& run) {
  if (std::any_of(operation.operands.begin(), operation.operands.end(), may_exceed_limits)) {
    const auto operand_context = fmt::format("{}/{}", run.context, operation.operator_name);
    for (const auto& operand : operation.operands) {
      collect_content_object_limit_findings(operand, run.id, operand_context, limit_scratch_);
    }
    merge_limit_findings();
  }
  const auto code = content_support::classify_operator(operation.operator_name);
  if (code == content_support::ContentOperator::Undefined &&
      !summary_.undefined_operators.contains(operation.operator_name)) {
    summary_.undefined_operators.emplace(operation.operator_name, std::string(run.context));
  }
  return execute_operation(operation, code, run);
}

PdfResult<void> ContentExecutor::execute_operation(const ContentOperation& operation,
                                                   content_support::ContentOperator code,
                                                   StreamRun& run) {
  using Op = content_support::ContentOperator;
  const auto& op = operation.operator_name;
  const auto& operands = operation.operands;
  const auto& rc = run.resources;
  auto& graphics = run.state.graphics;
  const auto depth = limits_.max_reference_depth;
  const auto lookup = [&](std::string_view category, std::string_view name) {
    return content_support::resource(document_, limits_, rc.resources, rc.page_resources,
                                     rc.resources_are_inherited, category, name,
                                     &run.inherited_names);
  };

  if (code == Op::q) {
    if (!operands.empty()) return {};
    if (run.state.saved.size() >= limits_.max_reference_depth) {
      return std::unexpected(PdfError::reference_depth(limits_.max_reference_depth));
    }
    run.state.saved.push_back(graphics);
    if (run.state.saved.size() >= 29) {
      add_finding(summary_.excessive_graphics_state_nesting, std::nullopt,
                  fmt::format("{} reaches graphics-state nesting depth {}", run.context,
                              run.state.saved.size()));
    }
    return {};
  }
  if (code == Op::Q) {
    if (operands.empty() && !run.state.saved.empty()) {
      graphics = std::move(run.state.saved.back());
      run.state.saved.pop_back();
    }
    return {};
  }
  if (code == Op::BMC) {
    const bool artifact = !operands.empty() && is_name(operands[0], "Artifact");
    record_artifact_if_nested(artifact, run.id, run.state.marked_content, run.context);
    open_marked_content(run.state.marked_content,
                        MarkedContent{false, false, std::nullopt, artifact, false, false, {}});
    return {};
  }
  if (code == Op::BDC || code == Op::DP) return execute_marked_content(operation, run);
  if (code == Op::EMC) {
    auto& open = run.state.marked_content;
    if (open.empty()) return {};
    open.pop_back();
    if (!recording_.empty()) {
      auto& fewest = recording_.back().fewest_open;
      fewest = std::min(fewest, open.size());
    }
    return {};
  }
  if (code == Op::CS || code == Op::cs) {
    if (operands.size() != 1 || operands[0].as_name() == nullptr || rc.uncolored_type3_glyph)
      return {};
    auto selection = record_color_space(operands[0], rc, fmt::format("{}/{}", run.context, op),
                                        run.inherited_names);
    if (!selection) return std::unexpected(selection.error());
    if (code == Op::CS) {
      graphics.stroking_pattern = selection->is_pattern;
      graphics.stroking_icc_cmyk = selection->is_icc_cmyk;
      graphics.stroking_color_space_selected = true;
    } else {
      graphics.nonstroking_pattern = selection->is_pattern;
      graphics.nonstroking_icc_cmyk = selection->is_icc_cmyk;
      graphics.nonstroking_color_space_selected = true;
    }
    return {};
  }
  if (code == Op::G || code == Op::g || code == Op::RG || code == Op::rg || code == Op::K ||
      code == Op::k) {
    if (rc.uncolored_type3_glyph) return {};
    const char family = static_cast<char>(op[0] | 0x20);
    const auto* name = family == 'g' ? "DefaultGray" : family == 'r' ? "DefaultRGB" : "DefaultCMYK";
    const auto* fallback = family == 'g'   ? "DeviceGray"
                           : family == 'r' ? "DeviceRGB"
                                           : "DeviceCMYK";
    auto selection = record_default_color_space(name, fallback, rc, run.context);
    if (!selection) return std::unexpected(selection.error());
    const bool stroking = op[0] >= 'A' && op[0] <= 'Z';
    (stroking ? graphics.stroking_pattern : graphics.nonstroking_pattern) = false;
    (stroking ? graphics.stroking_color_space_selected
              : graphics.nonstroking_color_space_selected) = true;
    return {};
  }
  if (code == Op::SCN || code == Op::scn) {
    const bool pattern_side =
        code == Op::SCN ? graphics.stroking_pattern : graphics.nonstroking_pattern;
    if (rc.uncolored_type3_glyph || !pattern_side || operands.empty() ||
        operands.back().as_name() == nullptr) {
      return {};
    }
    const auto& name = *operands.back().as_name();
    const auto found = lookup("Pattern", name);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return {};
    return execute_pattern(**found, rc, run.state,
                           fmt::format("{}/Pattern /{}", run.context, utf8::lossy_utf8(name)),
                           run.depth + 1);
  }
  if (code == Op::ri) {
    if (operands.size() != 1 || operands[0].as_name() == nullptr) return {};
    auto intent = utf8::lossy_utf8(*operands[0].as_name());
    if (!is_standard_rendering_intent(intent) &&
        !summary_.invalid_rendering_intents.contains(intent)) {
      summary_.invalid_rendering_intents.emplace(std::move(intent), std::string(run.context));
    }
    return {};
  }
  if (code == Op::gs) {
    if (operands.size() != 1 || operands[0].as_name() == nullptr) return {};
    const auto& name = *operands[0].as_name();
    const auto found = lookup("ExtGState", name);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return {};
    const auto resolved = object_resolution::resolve_optional(document_, **found, depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr) return {};
    const auto& dictionary = *(*resolved)->as_dictionary();
    // A direct ExtGState is known by its stream and its resource name, so that two of them in
    // one stream are both judged.
    auto key = content_support::resource_key(
        **found, fmt::format("{}/ExtGState /{}", run.context, utf8::lossy_utf8(name)));
    if (extgstate_keys_.insert(key).second)
      summary_.extgstates.push_back(ExtGStateUse{dictionary, std::move(key)});
    const auto transparency = extgstate_has_transparency(dictionary);
    if (!transparency) return std::unexpected(transparency.error());
    if (*transparency) summary_.pages_with_transparency.insert(current_page_);
    const auto stroking = object_resolution::resolved_bool(document_, dictionary, "OP", depth);
    if (!stroking) return std::unexpected(stroking.error());
    if (*stroking) graphics.stroking_overprint = **stroking;
    const auto filling = object_resolution::resolved_bool(document_, dictionary, "op", depth);
    if (!filling) return std::unexpected(filling.error());
    if (*filling) graphics.nonstroking_overprint = **filling;
    const auto mode = object_resolution::resolved_integer(document_, dictionary, "OPM", depth);
    if (!mode) return std::unexpected(mode.error());
    if (*mode) graphics.overprint_mode = **mode;
    return {};
  }
  if (code == Op::Tf) {
    if (operands.size() != 2 || operands[0].as_name() == nullptr) {
      graphics.font.reset();
      return {};
    }
    const auto& name = *operands[0].as_name();
    const auto found = lookup("Font", name);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) {
      graphics.font.reset();
      return {};
    }
    const auto name_text = utf8::lossy_utf8(name);
    // A direct font is known by its stream and its resource name, so that two direct fonts in
    // one stream are told apart.
    auto key =
        content_support::resource_key(**found, fmt::format("{}/Font /{}", run.context, name_text));
    std::string description;
    if (const auto id = (*found)->as_reference()) {
      description = fmt::format("font object {} {}", id->object_number, id->generation);
    } else {
      description = fmt::format("direct font /{} in {}", name_text, run.context);
    }
    graphics.font = std::make_shared<const content_support::SelectedFont>(
        content_support::SelectedFont{std::move(key), **found, std::move(description)});
    return {};
  }
  if (code == Op::Tr) {
    if (operands.size() == 1 && operands[0].as_integer())
      graphics.rendering_mode = *operands[0].as_integer();
    return {};
  }
  if (code == Op::ShowText) return show_text(operation, run);
  if (code == Op::Do) {
    if (operands.size() != 1 || operands[0].as_name() == nullptr) return {};
    const auto& name = *operands[0].as_name();
    const auto found = lookup("XObject", name);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return {};
    return execute_xobject(**found, XObjectUseKind::Painted, rc, run.state,
                           fmt::format("{}/XObject /{}", run.context, utf8::lossy_utf8(name)),
                           run.depth + 1);
  }
  if (code == Op::sh) {
    if (operands.size() != 1 || operands[0].as_name() == nullptr || rc.uncolored_type3_glyph)
      return {};
    const auto& name = *operands[0].as_name();
    const auto found = lookup("Shading", name);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return {};
    const auto resolved = object_resolution::resolve_optional(document_, **found, depth);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved == nullptr) return {};
    const auto* shading = object_resolution::dictionary_based(**resolved);
    if (shading == nullptr) return {};
    if (rc.inspect_pdfua_content)
      record_untagged_content(run.id, run.state.marked_content, run.context, "shading");
    if (const auto* space = shading->find("ColorSpace")) {
      auto recorded = record_color_space(
          *space, rc, fmt::format("{}/Shading /{}", run.context, utf8::lossy_utf8(name)),
          run.inherited_names);
      if (!recorded) return std::unexpected(recorded.error());
    }
    return {};
  }
  if (code == Op::Fill || code == Op::Stroke || code == Op::FillStroke) {
    if (operands.empty()) return paint(code != Op::Stroke, code != Op::Fill, run);
    return {};
  }
  if (code == Op::BI) {
    if (operands.empty() && rc.inspect_pdfua_content) {
      record_untagged_content(run.id, run.state.marked_content, run.context, "inline image");
    }
    return {};
  }
  return {};
}

PdfResult<void> ContentExecutor::execute_marked_content(const ContentOperation& operation,
                                                        StreamRun& run) {
  const auto& operands = operation.operands;
  if (operands.empty()) return {};
  const auto depth = limits_.max_reference_depth;
  const auto& rc = run.resources;
  auto& open = run.state.marked_content;

  // The property list: a name is looked up in the Properties resources; any other operand is
  // resolved itself.
  const PdfDictionary* properties = nullptr;
  const auto& last = operands.back();
  if (const auto* name = last.as_name()) {
    const auto found = content_support::resource(document_, limits_, rc.resources,
                                                 rc.page_resources, rc.resources_are_inherited,
                                                 "Properties", *name, &run.inherited_names);
    if (!found) return std::unexpected(found.error());
    if (*found != nullptr) {
      const auto resolved = object_resolution::resolve_optional(document_, **found, depth);
      if (resolved && *resolved != nullptr) properties = (*resolved)->as_dictionary();
    }
  } else {
    const auto resolved = object_resolution::resolve_optional(document_, last, depth);
    if (resolved && *resolved != nullptr) properties = (*resolved)->as_dictionary();
  }

  const bool artifact = is_name(operands[0], "Artifact");
  record_artifact_if_nested(artifact, run.id, open, run.context);

  if (operation.operator_name == "BDC") {
    bool actual_text = false;
    bool lang = false;
    std::optional<std::int64_t> mcid;
    if (properties != nullptr) {
      const auto* actual = properties->find("ActualText");
      actual_text = actual != nullptr && actual->as_string() != nullptr;
      lang = object_resolution::contains_key(*properties, "Lang");
      if (const auto* id = properties->find("MCID")) mcid = id->as_integer();
      if (is_name(operands[0], "Span")) {
        const auto enclosing = all_open(open);
        const bool covered = lang || enclosing.lang_present || enclosing.tagged_with_language;
        const auto string_entry = [&](std::string_view key) -> PdfResult<bool> {
          const auto* entry = properties->find(key);
          if (entry == nullptr) return false;
          const auto value = object_resolution::resolve_optional(document_, *entry, depth);
          if (!value) return std::unexpected(value.error());
          return *value != nullptr && (*value)->as_string() != nullptr;
        };
        const bool has_actual = object_resolution::contains_key(*properties, "ActualText");
        const auto has_alt = string_entry("Alt");
        if (!has_alt) return std::unexpected(has_alt.error());
        const auto has_expansion = string_entry("E");
        if (!has_expansion) return std::unexpected(has_expansion.error());
        if (!covered) {
          if (has_actual) {
            add_finding(
                summary_.span_actual_text_language_failures, run.id,
                fmt::format(
                    "{} Span marked content /ActualText has no local, inherited, or catalog /Lang",
                    run.context));
          }
          if (*has_alt) {
            add_finding(
                summary_.span_alt_text_language_failures, run.id,
                fmt::format("{} Span marked content /Alt has no local, inherited, or catalog /Lang",
                            run.context));
          }
          if (*has_expansion) {
            add_finding(
                summary_.span_expansion_text_language_failures, run.id,
                fmt::format("{} Span marked content /E has no local, inherited, or catalog /Lang",
                            run.context));
          }
        }
      }
    }
    if (mcid) record_form_mcid();
    record_tagged_content_if_nested_in_artifact(mcid.has_value(), run.id, open, run.context);
    open_marked_content(open, MarkedContent{actual_text, lang, mcid, artifact, mcid.has_value(),
                                            tagged_with_language(mcid), {}});
  }

  if (properties != nullptr) {
    const auto context = fmt::format("{} marked-content property list", run.context);
    if (auto f =
            language::inspect_dictionary(document_, limits_, *properties, std::nullopt, context)) {
      add_finding(summary_.language_failures, f->object_id, std::move(f->description));
    }
    if (auto f = language::inspect_dictionary_pdfa23(document_, limits_, *properties, std::nullopt,
                                                     context)) {
      add_finding(summary_.language_failures_pdfa23, f->object_id, std::move(f->description));
    }
    if (auto f = language::inspect_dictionary_pdfua1(document_, limits_, *properties, std::nullopt,
                                                     context)) {
      add_finding(summary_.language_failures_pdfua1, f->object_id, std::move(f->description));
    }
  }
  return {};
}

PdfResult<void> ContentExecutor::record_initial_gray(StreamRun& run) {
  if (!run.default_gray) {
    const auto found = default_color_space("DefaultGray", run.resources);
    if (!found) return std::unexpected(found.error());
    run.default_gray = *found;
  }
  if (*run.default_gray == nullptr) {
    summary_.uses_default_gray = true;
    return {};
  }
  auto recorded =
      record_found_default(**run.default_gray, "DefaultGray", run.resources, run.context);
  if (!recorded) return std::unexpected(recorded.error());
  return {};
}

PdfResult<void> ContentExecutor::show_text(const ContentOperation& operation, StreamRun& run) {
  const auto& graphics = run.state.graphics;
  const auto& open = run.state.marked_content;
  if (!graphics.nonstroking_color_space_selected) {
    if (auto gray = record_initial_gray(run); !gray) return gray;
  }
  std::string bytes;
  content_support::collect_shown_text_bytes(operation.operands, bytes);
  if (run.resources.inspect_pdfua_content && !bytes.empty()) {
    const auto enclosing = all_open(open);
    if (!enclosing.lang_present && !enclosing.tagged_with_language) {
      add_finding(summary_.text_language_failures, run.id,
                  fmt::format("{} text has no local, inherited, or catalog /Lang", run.context));
    }
    record_untagged_content(run.id, open, run.context, "text");
  }
  if (bytes.empty() || !graphics.font) return {};
  // The font is held while its glyphs run: they may select other fonts.
  const auto font = graphics.font;
  record_font_use(*font, graphics.rendering_mode, bytes, open);
  return execute_type3_glyphs(*font, bytes, run.resources, run.state, run.depth + 1);
}

PdfResult<void> ContentExecutor::paint(bool fills, bool strokes, StreamRun& run) {
  const auto& graphics = run.state.graphics;
  if ((fills && !graphics.nonstroking_color_space_selected) ||
      (strokes && !graphics.stroking_color_space_selected)) {
    if (auto gray = record_initial_gray(run); !gray) return gray;
  }
  if (graphics.overprint_mode != 0 &&
      ((strokes && graphics.stroking_icc_cmyk && graphics.stroking_overprint) ||
       (fills && graphics.nonstroking_icc_cmyk && graphics.nonstroking_overprint))) {
    add_finding(
        summary_.icc_cmyk_overprint, std::nullopt,
        fmt::format("{} paints ICCBased CMYK with overprint mode {} and enabled overprinting",
                    run.context, graphics.overprint_mode));
  }
  if (run.resources.inspect_pdfua_content) {
    record_untagged_content(run.id, run.state.marked_content, run.context, "path painting");
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Nested content.

PdfResult<void> ContentExecutor::check_nesting(std::uint64_t depth) const {
  if (content_support::nesting_exceeded(limits_, depth, kContentNestingCeiling)) {
    return std::unexpected(content_support::nesting_error(limits_, depth, kContentNestingCeiling,
                                                          "levels of nested content"));
  }
  return {};
}

PdfResult<void> ContentExecutor::reserve_form_invocation() {
  if (form_invocations_ >= limits_.max_form_invocations) {
    return std::unexpected(PdfError::form_invocation_limit(limits_.max_form_invocations));
  }
  ++form_invocations_;
  if (!recording_.empty()) ++recording_.back().form_invocations;
  return {};
}

const PdfDictionary* ContentExecutor::pattern_page_resources(const PdfDictionary* page_resources) {
  if (page_resources == nullptr || page_resources->find("ColorSpace") == nullptr)
    return page_resources;
  auto& view = pattern_resources_[page_resources];
  if (!view) {
    view = std::make_unique<PdfDictionary>(*page_resources);
    view->erase("ColorSpace");
  }
  return view.get();
}

PdfResult<void> ContentExecutor::execute_xobject(const PdfObject& object, XObjectUseKind kind,
                                                 const ResourceContext& caller,
                                                 PageExecutionState& state,
                                                 std::string_view context, std::uint64_t depth) {
  if (auto nesting = check_nesting(depth); !nesting) return nesting;
  const auto limit = limits_.max_reference_depth;
  auto key = content_support::resource_key(object, context);
  const auto id = object.as_reference();
  const auto resolved = object_resolution::resolve_optional(document_, object, limit);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return {};
  auto [use, inserted] = summary_.xobjects.try_emplace(key, XObjectUse{key, **resolved});
  use->second.record(kind);
  if (!recording_.empty()) ++recording_.back().xobject_uses[&use->second];

  const auto* dictionary = object_resolution::dictionary_based(**resolved);
  if (dictionary == nullptr) return {};
  const auto subtype = object_resolution::resolved_name(document_, *dictionary, "Subtype", limit);
  if (!subtype) return std::unexpected(subtype.error());
  const bool is_stream = (*resolved)->as_stream() != nullptr;

  if (*subtype == "Form" || (kind == XObjectUseKind::Appearance && is_stream)) {
    if (is_stream && !(id && state.active_ids.contains(*id))) {
      if (auto reserved = reserve_form_invocation(); !reserved) return reserved;
    }
    if (id) {
      auto& form = summary_.form_xobjects[*id];
      form.references = saturating_add(form.references, 1);
      if (!recording_.empty()) ++recording_.back().form_references[&form];
    }
    const auto transparency = transparency_group_present(*dictionary);
    if (!transparency) return std::unexpected(transparency.error());
    if (*transparency) summary_.pages_with_transparency.insert(current_page_);
    // A form that is already running (it paints itself, directly or not) is not run again.
    if (id && !enter_active(state, *id)) return {};
    const PdfDictionary* own = nullptr;
    if (const auto* entry = dictionary->find("Resources")) {
      const auto value = object_resolution::resolve_optional(document_, *entry, limit);
      if (!value) return std::unexpected(value.error());
      if (*value != nullptr) own = (*value)->as_dictionary();
    }
    const ResourceContext resources{own, caller.page_resources, false, caller.inspect_pdfua_content,
                                    caller.uncolored_type3_glyph};
    auto result =
        record_group_color_space(*dictionary, resources, fmt::format("{}/Group", context));
    if (result && is_stream) {
      if (id) form_stack_.push_back(*id);
      result = run_nested(id, resources, state, context, depth, [&](PageExecutionState& inner) {
        return execute_contents(object, resources, inner, context, depth);
      });
      if (id) form_stack_.pop_back();
    }
    if (id) state.active_ids.erase(*id);
    return result;
  }

  if (*subtype != "Image") return {};
  if (kind == XObjectUseKind::Painted && caller.inspect_pdfua_content) {
    record_untagged_content(id, state.marked_content, context, "image XObject");
  }
  const auto soft_mask =
      object_resolution::has_non_null_entry(document_, *dictionary, "SMask", limit);
  if (!soft_mask) return std::unexpected(soft_mask.error());
  if (*soft_mask) summary_.pages_with_transparency.insert(current_page_);
  const auto image_mask =
      object_resolution::resolved_bool(document_, *dictionary, "ImageMask", limit);
  if (!image_mask) return std::unexpected(image_mask.error());
  // A soft mask's samples are opacities, not colours: its /ColorSpace (DeviceGray by definition)
  // paints nothing and is not a colour-space use.
  if (*image_mask != std::optional<bool>(true) && kind != XObjectUseKind::SoftMask) {
    if (const auto* space = dictionary->find("ColorSpace")) {
      std::set<std::string> dropped;
      auto recorded = record_color_space(*space, caller, std::string(context), dropped);
      if (!recorded) return std::unexpected(recorded.error());
    }
  }
  // An image's masks and alternates are walked once per page: they record the same uses
  // whoever paints the image, and images that name each other as masks and alternates would
  // otherwise be walked once per path through them.
  if (id && !images_walked_.insert(*id).second) return {};
  for (const auto& [mask_key, mask_kind] : {std::pair{"Mask", XObjectUseKind::ExplicitMask},
                                            std::pair{"SMask", XObjectUseKind::SoftMask}}) {
    const auto* entry = dictionary->find(mask_key);
    if (entry == nullptr) continue;
    if (auto run = execute_xobject(*entry, mask_kind, caller, state,
                                   fmt::format("{}/{}", context, mask_key), depth + 1);
        !run) {
      return run;
    }
  }
  const auto* alternates_entry = dictionary->find("Alternates");
  if (alternates_entry == nullptr) return {};
  const auto alternates = object_resolution::resolve_optional(document_, *alternates_entry, limit);
  if (!alternates) return std::unexpected(alternates.error());
  if (*alternates == nullptr || (*alternates)->as_array() == nullptr) return {};
  const auto& items = *(*alternates)->as_array();
  for (std::size_t index = 0; index < items.size(); ++index) {
    const auto alternate = object_resolution::resolve_optional(document_, items[index], limit);
    if (!alternate) return std::unexpected(alternate.error());
    if (*alternate == nullptr || (*alternate)->as_dictionary() == nullptr) continue;
    const auto* image = (*alternate)->as_dictionary()->find("Image");
    if (image == nullptr) continue;
    if (auto run = execute_xobject(*image, XObjectUseKind::Alternate, caller, state,
                                   fmt::format("{}/Alternate {}", context, index), depth + 1);
        !run) {
      return run;
    }
  }
  return {};
}

PdfResult<void> ContentExecutor::execute_pattern(const PdfObject& object,
                                                 const ResourceContext& caller,
                                                 PageExecutionState& state,
                                                 std::string_view context, std::uint64_t depth) {
  if (auto nesting = check_nesting(depth); !nesting) return nesting;
  const auto limit = limits_.max_reference_depth;
  const auto id = object.as_reference();
  // A pattern that is already running (it paints with itself, directly or not) is not run again.
  if (id && !enter_active(state, *id)) return {};
  const auto body = [&]() -> PdfResult<void> {
    const auto resolved = object_resolution::resolve_optional(document_, object, limit);
    if (!resolved) return std::unexpected(resolved.error());
    if (*resolved == nullptr) return {};
    const auto* pattern = object_resolution::dictionary_based(**resolved);
    if (pattern == nullptr) return {};
    const auto* fallback = pattern_page_resources(caller.page_resources);
    const auto type =
        object_resolution::resolved_integer(document_, *pattern, "PatternType", limit);
    if (!type) return std::unexpected(type.error());
    if (*type == 2) {
      const ResourceContext resources{caller.resources, fallback, caller.resources_are_inherited,
                                      false, false};
      return execute_shading_pattern(*pattern, resources, context);
    }
    if (*type != 1 || (*resolved)->as_stream() == nullptr) return {};
    const PdfDictionary* own = nullptr;
    if (const auto* entry = pattern->find("Resources")) {
      const auto value = object_resolution::resolve_optional(document_, *entry, limit);
      if (!value) return std::unexpected(value.error());
      if (*value != nullptr) own = (*value)->as_dictionary();
    }
    const ResourceContext resources{own, fallback, false, false, caller.uncolored_type3_glyph};
    return run_nested(id, resources, state, context, depth, [&](PageExecutionState& inner) {
      return execute_contents(object, resources, inner, context, depth);
    });
  };
  auto result = body();
  if (id) state.active_ids.erase(*id);
  return result;
}

PdfResult<void> ContentExecutor::execute_shading_pattern(const PdfDictionary& pattern,
                                                         const ResourceContext& resources,
                                                         std::string_view context) {
  const auto* entry = pattern.find("Shading");
  if (entry == nullptr) return {};
  const auto shading =
      object_resolution::resolve_optional(document_, *entry, limits_.max_reference_depth);
  if (!shading) return std::unexpected(shading.error());
  if (*shading == nullptr) return {};
  const auto* dictionary = object_resolution::dictionary_based(**shading);
  if (dictionary == nullptr) return {};
  const auto* space = dictionary->find("ColorSpace");
  if (space == nullptr) return {};
  std::set<std::string> dropped;
  auto recorded =
      record_color_space(*space, resources, fmt::format("{}/Shading", context), dropped);
  if (!recorded) return std::unexpected(recorded.error());
  return {};
}

PdfResult<void> ContentExecutor::execute_type3_glyphs(const content_support::SelectedFont& font,
                                                      std::string_view shown,
                                                      const ResourceContext& caller,
                                                      PageExecutionState& state,
                                                      std::uint64_t depth) {
  const auto limit = limits_.max_reference_depth;
  const auto resolved = object_resolution::resolve_optional(document_, font.object, limit);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr) return {};
  const auto& dictionary = *(*resolved)->as_dictionary();
  const auto subtype = object_resolution::resolved_name(document_, dictionary, "Subtype", limit);
  if (!subtype) return std::unexpected(subtype.error());
  if (*subtype != "Type3") return {};
  const auto* procedures_entry = dictionary.find("CharProcs");
  if (procedures_entry == nullptr) return {};
  const auto procedures_value =
      object_resolution::resolve_optional(document_, *procedures_entry, limit);
  if (!procedures_value) return std::unexpected(procedures_value.error());
  if (*procedures_value == nullptr || (*procedures_value)->as_dictionary() == nullptr) return {};
  const auto& procedures = *(*procedures_value)->as_dictionary();
  const PdfDictionary* own = nullptr;
  if (const auto* entry = dictionary.find("Resources")) {
    const auto value = object_resolution::resolve_optional(document_, *entry, limit);
    if (!value) return std::unexpected(value.error());
    if (*value != nullptr) own = (*value)->as_dictionary();
  }
  // The encoding is read once per font; text shows glyphs far more often than fonts change.
  auto found = type3_encodings_.find(font.key);
  if (found == type3_encodings_.end()) {
    auto encoding = font_embedding::simple_font_encoding(document_, dictionary, limits_);
    if (!encoding) return std::unexpected(encoding.error());
    found = type3_encodings_.emplace(font.key, std::move(*encoding)).first;
  }
  const auto names = font_embedding::type3_glyph_names(found->second, shown);
  if (names.empty()) return {};
  if (auto nesting = check_nesting(depth); !nesting) return nesting;
  const ResourceContext resources{own, caller.page_resources, false, false,
                                  caller.uncolored_type3_glyph};
  for (const auto& name : names) {
    const auto* entry = procedures.find(name);
    if (entry == nullptr) continue;
    const auto id = entry->as_reference();
    // A glyph procedure that is already running (its text shows itself) is not run again.
    if (id && !enter_active(state, *id)) continue;
    auto run = execute_standalone_stream(
        *entry, resources, state, fmt::format("{}/CharProc /{}", font.description, name), depth);
    if (id) state.active_ids.erase(*id);
    if (!run) return run;
  }
  return {};
}

PdfResult<void> ContentExecutor::execute_standalone_stream(const PdfObject& object,
                                                           const ResourceContext& resources,
                                                           PageExecutionState& state,
                                                           std::string_view context,
                                                           std::uint64_t depth) {
  const auto limit = limits_.max_reference_depth;
  const auto resolved = object_resolution::resolve_optional(document_, object, limit);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr || (*resolved)->as_stream() == nullptr) return {};
  const auto& stream = *(*resolved)->as_stream();
  const auto id = object.as_reference();
  ResourceContext own = resources;
  if (const auto* entry = stream.dictionary.find("Resources")) {
    const auto value = object_resolution::resolve_optional(document_, *entry, limit);
    if (!value) return std::unexpected(value.error());
    own.resources = *value != nullptr ? (*value)->as_dictionary() : nullptr;
  }
  const auto decoded = content_support::decode_content_stream_cached(
      document_, stream, id, cache_, limits_.max_decoded_stream_size,
      limits_.max_total_decoded_content_size, decoded_bytes_);
  if (!decoded) return std::unexpected(decoded.error());
  own.uncolored_type3_glyph =
      resources.uncolored_type3_glyph || content_support::is_uncolored_type3_glyph(**decoded);
  return run_nested(id, own, state, context, depth, [&](PageExecutionState& inner) {
    return execute_stream(stream, id, own, inner, context, depth);
  });
}

PdfResult<void> ContentExecutor::execute_appearance_entry(const PdfObject& entry,
                                                          const PdfDictionary* page_resources,
                                                          PageExecutionState& page_state,
                                                          std::string_view context,
                                                          std::uint64_t depth) {
  if (auto nesting = check_nesting(depth); !nesting) return nesting;
  const auto resolved =
      object_resolution::resolve_optional(document_, entry, limits_.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return {};
  if ((*resolved)->as_stream() != nullptr) {
    // An appearance starts from the initial graphics state with no open marked content.
    const ResourceContext resources{page_resources, page_resources, false, false, false};
    PageExecutionState appearance;
    appearance.active_ids = std::move(page_state.active_ids);
    auto run = execute_xobject(entry, XObjectUseKind::Appearance, resources, appearance, context,
                               depth + 1);
    page_state.active_ids = std::move(appearance.active_ids);
    return run;
  }
  const auto* states = (*resolved)->as_dictionary();
  if (states == nullptr || depth > 0) return {};
  // Appearance states form one level below /N, /R and /D.
  for (const auto& state : states->entries()) {
    const auto state_context = fmt::format("{}/{}", context, utf8::lossy_utf8(state.key));
    if (auto run =
            execute_appearance_entry(state.value, page_resources, page_state, state_context, 1);
        !run) {
      return run;
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------

void ContentExecutor::record_font_use(const content_support::SelectedFont& font,
                                      std::int64_t rendering_mode, const std::string& bytes,
                                      const std::vector<MarkedContent>& open) {
  auto [position, inserted] = font_indices_.try_emplace(font.key, summary_.fonts.size());
  if (inserted) {
    summary_.fonts.push_back(
        content_support::FontUse{font.key, font.object, font.description, rendering_mode, {}, {}});
    text_run_positions_.emplace_back();
  }
  auto& use = summary_.fonts[position->second];
  if (rendering_mode != 3) use.shown_bytes += bytes;
  const auto enclosing = all_open(open);
  FontTextRun run_record{bytes, enclosing.actual_text_present, current_page_object_id_,
                         enclosing.innermost_mcid, 1};
  std::string key = fmt::format(
      "{}|{}|{}|", run_record.actual_text_present ? 1 : 0,
      run_record.page_object_id ? fmt::format("{}.{}", run_record.page_object_id->object_number,
                                              run_record.page_object_id->generation)
                                : std::string("-"),
      run_record.marked_content_id ? fmt::format("{}", *run_record.marked_content_id)
                                   : std::string("-"));
  key += bytes;
  auto& positions = text_run_positions_[position->second];
  const auto [found, fresh] = positions.try_emplace(std::move(key), use.text_runs.size());
  if (fresh) {
    use.text_runs.push_back(std::move(run_record));
  } else {
    auto& earlier = use.text_runs[found->second];
    earlier.occurrences = saturating_add(earlier.occurrences, 1);
  }
  if (!recording_.empty()) ++recording_.back().text_runs[{position->second, found->second}];
}

void ContentExecutor::record_untagged_content(std::optional<PdfObjectId> id,
                                              const std::vector<MarkedContent>& open,
                                              std::string_view context, std::string_view kind) {
  const auto enclosing = all_open(open);
  if (enclosing.is_artifact || enclosing.is_tagged_content) return;
  // The finding that was just made again (the same content painting over and over) is known
  // without writing it.
  auto& last = last_untagged_content_;
  if (last.position && last.id == id && last.kind == kind && last.context == context) {
    count_finding_again(summary_.untagged_content, *last.position);
    return;
  }
  last.id = id;
  last.kind.assign(kind);
  last.context.assign(context);
  last.position = add_finding(
      summary_.untagged_content, id,
      fmt::format("{} contains {} that is neither /Artifact nor tagged real content", context,
                  kind));
}

void ContentExecutor::record_artifact_if_nested(bool is_artifact, std::optional<PdfObjectId> id,
                                                const std::vector<MarkedContent>& open,
                                                std::string_view context) {
  if (!is_artifact || !all_open(open).is_tagged_content) return;
  add_finding(summary_.artifacts_inside_tagged_content, id,
              fmt::format("{} contains /Artifact marked content inside tagged content", context));
}

void ContentExecutor::record_tagged_content_if_nested_in_artifact(
    bool is_tagged, std::optional<PdfObjectId> id, const std::vector<MarkedContent>& open,
    std::string_view context) {
  if (!is_tagged || !all_open(open).is_artifact) return;
  add_finding(summary_.tagged_content_inside_artifacts, id,
              fmt::format("{} contains tagged content inside /Artifact marked content", context));
}

void ContentExecutor::record_form_mcid() {
  if (!recording_.empty()) recording_.back().ran_mcid = true;
  for (const auto& id : form_stack_) {
    if (auto it = summary_.form_xobjects.find(id); it != summary_.form_xobjects.end())
      it->second.contains_mcid = true;
  }
}

bool ContentExecutor::tagged_with_language(std::optional<std::int64_t> mcid) const {
  return mcid && current_page_object_id_ &&
         tagged_text_language_.contains(TaggedMarkedContent{*current_page_object_id_, *mcid});
}

// ---------------------------------------------------------------------------------------------
// Colour spaces and transparency.

PdfResult<ColorSpaceSelection> ContentExecutor::record_color_space(
    PdfObject value, const ResourceContext& resources, std::string context,
    std::set<std::string>& inherited_names) {
  PdfObject resolved;
  std::size_t value_id = 0;
  ColorSpaceSelection selection;
  const auto answer = [&](const PdfObject& space) -> PdfResult<ColorSpaceSelection> {
    ColorSpaceSelection answered;
    if (is_name(space, "Pattern")) {
      answered.is_pattern = true;
    } else if (const auto* items = space.as_array(); items != nullptr && !items->empty()) {
      answered.is_pattern = is_name(items->front(), "Pattern");
    }
    const auto icc_cmyk = content_support::is_icc_cmyk(document_, space, limits_);
    if (!icc_cmyk) return std::unexpected(icc_cmyk.error());
    answered.is_icc_cmyk = *icc_cmyk;
    return answered;
  };
  if (auto key_value = color_space_key_value(value)) {
    const auto entry =
        memoised_color_space(value, std::move(*key_value), resources, &inherited_names, 0);
    if (!entry) return std::unexpected(entry.error());
    auto& memo = **entry;
    if (!memo.value_id) {
      const auto answered = answer(memo.value);
      if (!answered) return std::unexpected(answered.error());
      memo.selection = *answered;
      memo.value_id = color_space_value_id(memo.value);
    }
    resolved = memo.value;
    value_id = *memo.value_id;
    selection = memo.selection;
  } else {
    auto step = resolve_color_space(std::move(value), resources, &inherited_names, 0);
    if (!step) return std::unexpected(step.error());
    const auto answered = answer(*step);
    if (!answered) return std::unexpected(answered.error());
    selection = *answered;
    value_id = color_space_value_id(*step);
    resolved = std::move(*step);
  }

  auto key = fmt::format("{}:{}", value_id, context);
  const auto [found, fresh] =
      color_space_positions_.try_emplace(std::move(key), summary_.selected_color_spaces.size());
  if (fresh) {
    summary_.selected_color_spaces.push_back(
        SelectedColorSpace{std::move(resolved), std::move(context), 1});
  } else {
    auto& earlier = summary_.selected_color_spaces[found->second];
    earlier.occurrences = saturating_add(earlier.occurrences, 1);
  }
  if (!recording_.empty()) ++recording_.back().color_space_selections[found->second];
  return selection;
}

std::size_t ContentExecutor::color_space_value_id(const PdfObject& value) {
  return color_space_value_ids_
      .try_emplace(object_fingerprint(value), color_space_value_ids_.size())
      .first->second;
}

PdfResult<PdfObject> ContentExecutor::resolve_color_space_step(
    PdfObject value, const ResourceContext& resources, std::set<std::string>* inherited_names,
    std::uint64_t depth) {
  deepest_color_space_level_ = std::max(deepest_color_space_level_, depth);
  const auto resolved =
      object_resolution::resolve_optional(document_, value, limits_.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  PdfObject current = *resolved != nullptr ? **resolved : std::move(value);

  if (const auto* name = current.as_name()) {
    struct Device {
      std::string_view full;
      std::string_view abbreviation;
      std::string_view default_name;
    };
    static constexpr Device kDevices[] = {{"DeviceGray", "G", "DefaultGray"},
                                          {"DeviceRGB", "RGB", "DefaultRGB"},
                                          {"DeviceCMYK", "CMYK", "DefaultCMYK"}};
    for (const auto& device : kDevices) {
      if (*name != device.full && *name != device.abbreviation) continue;
      const auto found = content_support::resource(
          document_, limits_, resources.resources, resources.page_resources,
          resources.resources_are_inherited, "ColorSpace", device.default_name, nullptr);
      if (!found) return std::unexpected(found.error());
      if (*found == nullptr) return PdfObject::name(std::string(device.full));
      return resolve_color_space(**found, resources, inherited_names, depth + 1);
    }
    const auto found = content_support::resource(
        document_, limits_, resources.resources, resources.page_resources,
        resources.resources_are_inherited, "ColorSpace", *name, inherited_names);
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return current;
    const auto device =
        content_support::resolves_to_device_color_space(document_, **found, limits_);
    if (!device) return std::unexpected(device.error());
    if (*device && inherited_names != nullptr) {
      auto text = utf8::lossy_utf8(*name);
      inherited_names->erase(text);
      if (removed_inherited_names_ != nullptr) removed_inherited_names_->insert(std::move(text));
    }
    return resolve_color_space(**found, resources, inherited_names, depth + 1);
  }

  if (const auto* items = current.as_array()) {
    if (items->empty() || items->front().as_name() == nullptr) return current;
    const auto& family = *items->front().as_name();
    std::size_t position = 0;
    if (family == "Indexed") {
      position = 1;
    } else if (family == "Separation" || family == "DeviceN") {
      position = 2;
    } else {
      return current;
    }
    if (position >= items->size()) return current;
    std::vector<PdfObject> copy(items->begin(), items->end());
    auto inner = resolve_color_space(copy[position], resources, inherited_names, depth + 1);
    if (!inner) return std::unexpected(inner.error());
    copy[position] = std::move(*inner);
    return PdfObject::array(std::move(copy));
  }
  return current;
}

PdfResult<const PdfObject*> ContentExecutor::default_color_space(
    std::string_view name, const ResourceContext& resources) {
  auto found =
      content_support::resource_once(document_, limits_, resources.resources, "ColorSpace", name);
  if (!found || *found != nullptr) return found;
  return content_support::resource_once(document_, limits_, resources.page_resources,
                                        "ColorSpace", name);
}

PdfResult<ColorSpaceSelection> ContentExecutor::record_default_color_space(
    std::string_view name, std::string_view fallback, const ResourceContext& resources,
    std::string_view context) {
  const auto found = default_color_space(name, resources);
  if (!found) return std::unexpected(found.error());
  return record_found_default(*found != nullptr ? **found : PdfObject::name(std::string(fallback)),
                              name, resources, context);
}

PdfResult<ColorSpaceSelection> ContentExecutor::record_found_default(
    PdfObject value, std::string_view name, const ResourceContext& resources,
    std::string_view context) {
  ResourceContext own = resources;
  own.resources_are_inherited = false;
  std::set<std::string> dropped;
  return record_color_space(std::move(value), own,
                            fmt::format("{}/{}", context, utf8::lossy_utf8(name)), dropped);
}

PdfResult<void> ContentExecutor::record_group_color_space(const PdfDictionary& owner,
                                                          const ResourceContext& resources,
                                                          std::string_view context) {
  const auto depth = limits_.max_reference_depth;
  const auto* entry = owner.find("Group");
  if (entry == nullptr) return {};
  const auto group_value = object_resolution::resolve_optional(document_, *entry, depth);
  if (!group_value) return std::unexpected(group_value.error());
  if (*group_value == nullptr || (*group_value)->as_dictionary() == nullptr) return {};
  const auto& group = *(*group_value)->as_dictionary();
  const auto subtype = object_resolution::resolved_name(document_, group, "S", depth);
  if (!subtype) return std::unexpected(subtype.error());
  if (*subtype == "Transparency") summary_.pages_with_transparency.insert(current_page_);
  const auto* space = group.find("CS");
  if (space == nullptr) return {};
  ResourceContext own = resources;
  own.resources_are_inherited = false;
  std::set<std::string> dropped;
  auto recorded = record_color_space(*space, own, std::string(context), dropped);
  if (!recorded) return std::unexpected(recorded.error());
  return {};
}

PdfResult<bool> ContentExecutor::transparency_group_present(const PdfDictionary& owner) {
  const auto depth = limits_.max_reference_depth;
  const auto* entry = owner.find("Group");
  if (entry == nullptr) return false;
  const auto group = object_resolution::resolve_optional(document_, *entry, depth);
  if (!group) return std::unexpected(group.error());
  if (*group == nullptr || (*group)->as_dictionary() == nullptr) return false;
  const auto subtype =
      object_resolution::resolved_name(document_, *(*group)->as_dictionary(), "S", depth);
  if (!subtype) return std::unexpected(subtype.error());
  return *subtype == "Transparency";
}

PdfResult<bool> ContentExecutor::extgstate_has_transparency(const PdfDictionary& dictionary) {
  const auto depth = limits_.max_reference_depth;
  for (const auto* key : {"CA", "ca"}) {
    const auto* entry = dictionary.find(key);
    if (entry == nullptr) continue;
    const auto value = object_resolution::resolve_optional(document_, *entry, depth);
    if (!value) return std::unexpected(value.error());
    if (*value == nullptr) continue;
    if (const auto integer = (*value)->as_integer()) {
      if (static_cast<float>(*integer) < 1.0F) return true;
    } else if (const auto real = (*value)->as_real()) {
      if (static_cast<float>(*real) < 1.0F) return true;
    }
  }
  if (const auto* entry = dictionary.find("SMask")) {
    const auto value = object_resolution::resolve_optional(document_, *entry, depth);
    if (!value) return std::unexpected(value.error());
    if (*value != nullptr && !(*value)->is_null() && !is_name(**value, "None")) return true;
  }
  const auto blend = object_resolution::resolved_name(document_, dictionary, "BM", depth);
  if (!blend) return std::unexpected(blend.error());
  return blend->has_value() && **blend != "Normal" && **blend != "Compatible";
}

namespace content_support {

PdfResult<ContentExecutionSummary> execute_content(
    const platform::ReaderDocument& document, const std::vector<PageEntry>& pages,
    DecodedContentCache& cache, const std::set<TaggedMarkedContent>& tagged_text_language,
    const SafetyLimits& limits) {
  ContentExecutor executor(document, limits, cache, tagged_text_language);
  std::uint32_t number = 0;
  for (const auto& entry : pages) {
    ++number;
    if (auto run = executor.execute_page(entry, number); !run) return std::unexpected(run.error());
  }
  return executor.take_summary();
}

}  // namespace content_support

}  // namespace vorn
