#include "structure/embedded_and_optional.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>

#include "base/utf8.hpp"
#include "document/object_resolution.hpp"

namespace vorn::file_spec {

using platform::PdfDictionary;
using platform::PdfObject;

PdfResult<std::optional<RuleFailure>> inspect(const platform::ReaderDocument& document,
                                              const PdfObject& value, const SafetyLimits& limits,
                                              std::string_view context) {
  auto resolved = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfDictionary* dictionary =
      *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
  if (dictionary == nullptr || !object_resolution::contains_key(*dictionary, "EF")) {
    return std::optional<RuleFailure>();
  }
  return RuleFailure{value.as_reference(), std::string(context) + " contains an EF entry"};
}

}  // namespace vorn::file_spec

namespace vorn::document_features {

namespace {

using platform::PdfArray;
using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

constexpr std::string_view kMissingOrEmptyNames =
    "embedded-file specification is missing or has an empty /F or /UF";

// `value` resolved to a dictionary or a stream's dictionary; null for anything else or a
// missing target.
PdfResult<const PdfDictionary*> resolved_dictionary(const ReaderDocument& document,
                                                    const PdfObject& value,
                                                    const SafetyLimits& limits) {
  auto resolved = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  return *resolved != nullptr ? object_resolution::dictionary_based(**resolved) : nullptr;
}

// /F and /UF both resolve to strings of at least one byte.
PdfResult<bool> has_file_names(const ReaderDocument& document, const PdfDictionary& filespec,
                               const SafetyLimits& limits) {
  for (const std::string_view key : {std::string_view("F"), std::string_view("UF")}) {
    auto named = object_resolution::has_non_empty_string_entry(document, filespec, key,
                                                               limits.max_reference_depth);
    if (!named) return std::unexpected(named.error());
    if (!*named) return false;
  }
  return true;
}

// One pending node of the name-tree walk, or (`node` null) the end of the node `ancestor`.
struct NameTreeItem {
  const PdfObject* node = nullptr;
  std::uint64_t depth = 0;
  PdfObjectId ancestor{};
};

class NameTreeWalk {
 public:
  NameTreeWalk(const ReaderDocument& document, const SafetyLimits& limits, NameTreeChecks checks,
               NameTreeFindings findings)
      : document_(document), limits_(limits), checks_(checks), findings_(findings) {}

  PdfResult<void> run(const PdfObject& root) {
    stack_.push_back(NameTreeItem{&root, 0, {}});
    while (!stack_.empty()) {
      const NameTreeItem item = stack_.back();
      stack_.pop_back();
      if (item.node == nullptr) {
        ancestors_.erase(item.ancestor);
        continue;
      }
      if (auto visited = visit(item); !visited) return visited;
    }
    return {};
  }

 private:
  PdfResult<void> visit(const NameTreeItem& item) {
    if (item.depth > limits_.max_reference_depth) {
      return std::unexpected(PdfError::reference_depth(limits_.max_reference_depth));
    }
    if (const auto id = item.node->as_reference()) {
      if (!ancestors_.insert(*id).second) {
        return std::unexpected(PdfError::reference_depth(limits_.max_reference_depth));
      }
      // A node that several parents share holds nothing new the second time.
      if (!walked_.insert(*id)) {
        ancestors_.erase(*id);
        return {};
      }
      // Pushed before the kids, so it is popped after every descendant of this node.
      stack_.push_back(NameTreeItem{nullptr, 0, *id});
    }
    ++steps_;
    if (steps_ > limits_.max_object_count) return std::unexpected(too_many_steps());
    auto node = resolved_dictionary(document_, *item.node, limits_);
    if (!node) return std::unexpected(node.error());
    if (*node == nullptr) return {};
    if (auto values = inspect_values(**node); !values) return values;

    auto kids =
        object_resolution::resolved_entry(document_, **node, "Kids", limits_.max_reference_depth);
    if (!kids) return std::unexpected(kids.error());
    const PdfArray* array = *kids != nullptr ? (*kids)->as_array() : nullptr;
    if (array == nullptr) return {};
    // Kids past the remaining visit budget are never reached (the visit just past it is already
    // the error), so they are not queued: the stack stays within the budget.
    const std::uint64_t remaining = limits_.max_object_count - steps_;
    const std::size_t queued =
        remaining < array->size() ? static_cast<std::size_t>(remaining) + 1 : array->size();
    for (std::size_t i = queued; i-- > 0;) {
      stack_.push_back(NameTreeItem{&(*array)[i], item.depth + 1, {}});
    }
    return {};
  }

  PdfError too_many_steps() const {
    return PdfError::bound_exceeded("name-tree nodes and values", limits_.max_object_count,
                                    "max_object_count");
  }

  // The values of /Names: the elements at odd positions (a last key without value is ignored).
  PdfResult<void> inspect_values(const PdfDictionary& node) {
    // A /Names array that several nodes share is examined once.
    if (const auto* listed = node.find("Names")) {
      if (const auto id = listed->as_reference(); id && !walked_.insert(*id)) return {};
    }
    auto names =
        object_resolution::resolved_entry(document_, node, "Names", limits_.max_reference_depth);
    if (!names) return std::unexpected(names.error());
    const PdfArray* array = *names != nullptr ? (*names)->as_array() : nullptr;
    if (array == nullptr) return {};
    // The values count against the same bound as the nodes.
    const std::uint64_t values = array->size() / 2;
    if (values > limits_.max_object_count - steps_) return std::unexpected(too_many_steps());
    steps_ += values;
    for (std::size_t i = 1; i < array->size(); i += 2) {
      const PdfObject& value = (*array)[i];
      // A value stored as a reference is an object of the document: the filespec
      // loop examines its names.
      if (checks_.embedded_file_names && !value.is_reference()) {
        auto filespec = resolved_dictionary(document_, value, limits_);
        if (!filespec) return std::unexpected(filespec.error());
        if (*filespec != nullptr && object_resolution::contains_key(**filespec, "EF")) {
          auto named = has_file_names(document_, **filespec, limits_);
          if (!named) return std::unexpected(named.error());
          if (!*named) {
            findings_.file_specs_missing_or_empty_f_or_uf.push_back(
                RuleFailure{std::nullopt, std::string(kMissingOrEmptyNames)});
          }
        }
      }
      if (checks_.file_specs) {
        auto finding = file_spec::inspect(document_, value, limits_,
                                          "file specification in the EmbeddedFiles name tree");
        if (!finding) return std::unexpected(finding.error());
        if (*finding) findings_.file_specs_with_embedded_files.push_back(std::move(**finding));
      }
    }
    return {};
  }

  const ReaderDocument& document_;
  const SafetyLimits& limits_;
  NameTreeChecks checks_;
  NameTreeFindings findings_;
  std::set<PdfObjectId> ancestors_;
  // The nodes and /Names arrays already examined, by id.
  Visited walked_;
  // The nodes visited and values examined, held to `max_object_count`.
  std::uint64_t steps_ = 0;
  std::vector<NameTreeItem> stack_;
};

bool is_mime_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

std::string configuration_text(std::size_t number) {
  return "optional-content configuration " + std::to_string(number);
}

}  // namespace

PdfResult<void> inspect_name_tree(const ReaderDocument& document, const PdfObject& root,
                                  const SafetyLimits& limits, NameTreeChecks checks,
                                  NameTreeFindings findings) {
  return NameTreeWalk(document, limits, checks, findings).run(root);
}

bool is_mime_type(std::string_view value) {
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == value.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i != slash && !is_mime_byte(value[i])) return false;
  }
  return true;
}

PdfResult<void> collect_associated_file_spec_ids(const ReaderDocument& document,
                                                 const PdfObject* value, const SafetyLimits& limits,
                                                 std::set<PdfObjectId>& ids) {
  if (value == nullptr) return {};
  if (const auto id = value->as_reference()) ids.insert(*id);
  auto resolved = object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return {};
  if (const PdfArray* array = (*resolved)->as_array()) {
    for (const PdfObject& element : *array) {
      if (const auto id = element.as_reference()) ids.insert(*id);
    }
  }
  return {};
}

void collect_object_references(const PdfArray& values, std::set<PdfObjectId>& ids) {
  std::vector<const PdfArray*> pending{&values};
  while (!pending.empty()) {
    const PdfArray* array = pending.back();
    pending.pop_back();
    for (const PdfObject& value : *array) {
      if (const auto id = value.as_reference()) {
        ids.insert(*id);
      } else if (const PdfArray* nested = value.as_array()) {
        pending.push_back(nested);
      }
    }
  }
}

PdfResult<std::set<PdfObjectId>> associated_file_ids(const ReaderDocument& document,
                                                     const PdfDictionary& catalog,
                                                     const std::vector<PageEntry>& pages,
                                                     const SafetyLimits& limits) {
  std::set<PdfObjectId> ids;
  if (auto added = collect_associated_file_spec_ids(document, catalog.find("AF"), limits, ids);
      !added) {
    return std::unexpected(added.error());
  }
  Visited walked_annotation_arrays;
  for (const PageEntry& entry : pages) {
    const PdfDictionary* page = entry.resolve(document);
    if (page == nullptr) continue;
    if (auto added = collect_associated_file_spec_ids(document, page->find("AF"), limits, ids);
        !added) {
      return std::unexpected(added.error());
    }
    // An /Annots array that several pages name by reference adds its ids once.
    if (const auto* listed = page->find("Annots")) {
      if (const auto id = listed->as_reference(); id && !walked_annotation_arrays.insert(*id))
        continue;
    }
    auto annotations =
        object_resolution::resolved_entry(document, *page, "Annots", limits.max_reference_depth);
    if (!annotations) return std::unexpected(annotations.error());
    const PdfArray* array = *annotations != nullptr ? (*annotations)->as_array() : nullptr;
    if (array == nullptr) continue;
    for (const PdfObject& element : *array) {
      auto annotation = resolved_dictionary(document, element, limits);
      if (!annotation) return std::unexpected(annotation.error());
      if (*annotation == nullptr) continue;
      if (auto added =
              collect_associated_file_spec_ids(document, (*annotation)->find("AF"), limits, ids);
          !added) {
        return std::unexpected(added.error());
      }
    }
  }
  for (const auto& entry : document.objects()) {
    const PdfDictionary* dictionary = object_resolution::dictionary_based(entry.object);
    if (dictionary == nullptr) continue;
    if (auto added =
            collect_associated_file_spec_ids(document, dictionary->find("AF"), limits, ids);
        !added) {
      return std::unexpected(added.error());
    }
  }
  return ids;
}

PdfResult<bool> is_embedded_pdfa(const ReaderDocument& document, const PdfObject& value,
                                 std::optional<PdfObjectId> stream_id, const SafetyLimits& limits,
                                 EmbeddedFileValidator& embedded_files) {
  const platform::PdfStream* stream = value.as_stream();
  if (stream == nullptr) return false;
  auto decoded = document.decode_stream(*stream, limits.max_decoded_stream_size);
  if (!decoded) {
    if (decoded.error().is_size_limit()) {
      return std::unexpected(PdfError::content_decode_limit(limits.max_decoded_stream_size));
    }
    return false;
  }
  // Unfiltered data is returned as stored, so the limit is checked here as well.
  if (decoded->size() > limits.max_decoded_stream_size) {
    return std::unexpected(PdfError::content_decode_limit(limits.max_decoded_stream_size));
  }
  if (!decoded->starts_with("%PDF-")) return false;
  return embedded_files.conforms(stream_id, *decoded);
}

PdfResult<std::optional<std::string>> configuration_name(const ReaderDocument& document,
                                                         const PdfDictionary& configuration,
                                                         const SafetyLimits& limits) {
  auto name = object_resolution::resolved_entry(document, configuration, "Name",
                                                limits.max_reference_depth);
  if (!name) return std::unexpected(name.error());
  const std::string* bytes = *name != nullptr ? (*name)->as_string() : nullptr;
  if (bytes == nullptr) return std::optional<std::string>();
  return utf8::lossy_utf8(*bytes);
}

PdfResult<OptionalContentFindings> inspect_optional_content(const ReaderDocument& document,
                                                            const PdfDictionary& catalog,
                                                            const SafetyLimits& limits,
                                                            FeatureDemand demand) {
  OptionalContentFindings findings;
  auto properties_value = object_resolution::resolved_entry(document, catalog, "OCProperties",
                                                            limits.max_reference_depth);
  if (!properties_value) return std::unexpected(properties_value.error());
  const PdfDictionary* properties = *properties_value != nullptr
                                        ? object_resolution::dictionary_based(**properties_value)
                                        : nullptr;
  if (properties == nullptr) return findings;

  std::vector<const PdfDictionary*> configurations;
  if (const PdfObject* value = properties->find("D")) {
    auto configuration = resolved_dictionary(document, *value, limits);
    if (!configuration) return std::unexpected(configuration.error());
    if (*configuration != nullptr) configurations.push_back(*configuration);
  }
  auto configs = object_resolution::resolved_entry(document, *properties, "Configs",
                                                   limits.max_reference_depth);
  if (!configs) return std::unexpected(configs.error());
  if (const PdfArray* array = *configs != nullptr ? (*configs)->as_array() : nullptr) {
    for (const PdfObject& element : *array) {
      auto configuration = resolved_dictionary(document, element, limits);
      if (!configuration) return std::unexpected(configuration.error());
      if (*configuration != nullptr) configurations.push_back(*configuration);
    }
  }

  const bool strict = demand.contains(FeatureDemand::OPTIONAL_CONTENT_STRICT);
  std::set<PdfObjectId> groups;
  if (strict) {
    auto ocgs = object_resolution::resolved_entry(document, *properties, "OCGs",
                                                  limits.max_reference_depth);
    if (!ocgs) return std::unexpected(ocgs.error());
    if (const PdfArray* array = *ocgs != nullptr ? (*ocgs)->as_array() : nullptr) {
      for (const PdfObject& element : *array) {
        if (const auto id = element.as_reference()) groups.insert(*id);
      }
    }
  }

  std::set<std::string> seen_names;
  std::map<const PdfArray*, bool> order_omits_group;
  for (std::size_t number = 0; number < configurations.size(); ++number) {
    const PdfDictionary& configuration = *configurations[number];
    auto name = configuration_name(document, configuration, limits);
    if (!name) return std::unexpected(name.error());
    if (!*name || (*name)->empty()) {
      findings.missing_names.push_back(
          RuleFailure{std::nullopt, configuration_text(number) + " has no nonempty /Name"});
    } else if (strict && !seen_names.insert(**name).second) {
      findings.duplicate_names.push_back(
          RuleFailure{std::nullopt, configuration_text(number) + " duplicates /Name " + **name});
    }
    if (object_resolution::contains_key(configuration, "AS")) {
      findings.as_entries.push_back(
          RuleFailure{std::nullopt, configuration_text(number) + " contains /AS"});
    }
    if (!strict || groups.empty()) continue;
    auto order = object_resolution::resolved_entry(document, configuration, "Order",
                                                   limits.max_reference_depth);
    if (!order) return std::unexpected(order.error());
    const PdfArray* array = *order != nullptr ? (*order)->as_array() : nullptr;
    if (array == nullptr) continue;
    // /Configs may name one configuration, or one /Order array, many times: each array is
    // searched once.
    auto [known, first] = order_omits_group.try_emplace(array, false);
    if (first) {
      std::set<PdfObjectId> ordered;
      collect_object_references(*array, ordered);
      known->second = !std::includes(ordered.begin(), ordered.end(), groups.begin(), groups.end());
    }
    if (known->second) {
      findings.invalid_orders.push_back(
          RuleFailure{std::nullopt, configuration_text(number) + " /Order omits an OCG"});
    }
  }
  return findings;
}

PdfResult<void> inspect_names_and_optional_content(const ReaderDocument& document,
                                                   const PdfDictionary& catalog,
                                                   const SafetyLimits& limits, FeatureDemand demand,
                                                   DocumentFeatureSummary& summary) {
  if (const PdfObject* value = catalog.find("Names")) {
    auto resolved =
        object_resolution::resolve_optional(document, *value, limits.max_reference_depth);
    if (!resolved) return std::unexpected(resolved.error());
    // A stream is no name dictionary.
    const PdfDictionary* names = *resolved != nullptr ? (*resolved)->as_dictionary() : nullptr;
    if (names != nullptr) {
      summary.contains_embedded_files_name =
          object_resolution::contains_key(*names, "EmbeddedFiles");
      const NameTreeChecks checks{demand.contains(FeatureDemand::EMBEDDED_FILE_SPECS),
                                  demand.contains(FeatureDemand::EMBEDDED_FILE_NAMES)};
      const PdfObject* tree = names->find("EmbeddedFiles");
      if (tree != nullptr && (checks.file_specs || checks.embedded_file_names)) {
        auto walked =
            inspect_name_tree(document, *tree, limits, checks,
                              NameTreeFindings{summary.file_specs_with_embedded_files,
                                               summary.file_specs_missing_or_empty_f_or_uf});
        if (!walked) return walked;
      }
    }
  }

  summary.contains_optional_content = object_resolution::contains_key(catalog, "OCProperties");
  if (!demand.contains(FeatureDemand::OPTIONAL_CONTENT)) return {};
  auto optional_content = inspect_optional_content(document, catalog, limits, demand);
  if (!optional_content) return std::unexpected(optional_content.error());
  summary.optional_content_missing_names = std::move(optional_content->missing_names);
  summary.optional_content_duplicate_names = std::move(optional_content->duplicate_names);
  summary.optional_content_invalid_orders = std::move(optional_content->invalid_orders);
  summary.optional_content_as_entries = std::move(optional_content->as_entries);
  return {};
}

PdfResult<void> inspect_file_specifications(const ReaderDocument& document,
                                            const PdfDictionary& catalog,
                                            const std::vector<PageEntry>& pages,
                                            const SafetyLimits& limits, FeatureDemand demand,
                                            EmbeddedFileValidator& embedded_files,
                                            DocumentFeatureSummary& summary) {
  const bool associated = demand.contains(FeatureDemand::ASSOCIATED_FILES);
  const bool entries = demand.contains(FeatureDemand::EMBEDDED_FILE_ENTRIES);
  const bool names = demand.contains(FeatureDemand::EMBEDDED_FILE_NAMES);
  const bool embedded_pdfa = demand.contains(FeatureDemand::EMBEDDED_PDFA);
  std::set<PdfObjectId> associated_ids;
  if (associated) {
    auto ids = associated_file_ids(document, catalog, pages, limits);
    if (!ids) return std::unexpected(ids.error());
    associated_ids = std::move(*ids);
  }
  if (!demand.contains(FeatureDemand::FILE_SPECIFICATIONS)) return {};

  std::map<PdfObjectId, bool> verdicts;
  for (const auto& [id, object] : document.objects()) {
    const PdfDictionary* filespec = object_resolution::dictionary_based(object);
    if (filespec == nullptr || !object_resolution::contains_key(*filespec, "EF")) continue;
    if (entries && !(object_resolution::contains_key(*filespec, "F") &&
                     object_resolution::contains_key(*filespec, "UF"))) {
      summary.file_specs_missing_f_or_uf.push_back(
          RuleFailure{id, "embedded-file specification is missing /F or /UF"});
    }
    if (names) {
      auto named = has_file_names(document, *filespec, limits);
      if (!named) return std::unexpected(named.error());
      if (!*named)
        summary.file_specs_missing_or_empty_f_or_uf.push_back(
            RuleFailure{id, std::string(kMissingOrEmptyNames)});
    }
    if (associated) {
      auto relationship = object_resolution::resolved_name(document, *filespec, "AFRelationship",
                                                           limits.max_reference_depth);
      if (!relationship) return std::unexpected(relationship.error());
      if (!*relationship) {
        summary.file_specs_missing_af_relationship.push_back(
            RuleFailure{id, "associated-file specification is missing /AFRelationship"});
      }
      if (!associated_ids.contains(id)) {
        summary.file_specs_not_associated.push_back(
            RuleFailure{id, "embedded-file specification is not referenced by an /AF association"});
      }
    }
    if (!entries) continue;
    auto streams = resolved_dictionary(document, *filespec->find("EF"), limits);
    if (!streams) return std::unexpected(streams.error());
    if (*streams == nullptr) continue;
    for (const std::string_view key : {std::string_view("F"), std::string_view("UF")}) {
      const PdfObject* written = (*streams)->find(key);
      if (written == nullptr) continue;
      auto value =
          object_resolution::resolve_optional(document, *written, limits.max_reference_depth);
      if (!value) return std::unexpected(value.error());
      if (*value == nullptr) continue;
      if (associated) {
        const platform::PdfStream* stream = (*value)->as_stream();
        const PdfObject* subtype = stream != nullptr ? stream->dictionary.find("Subtype") : nullptr;
        const std::string* mime = subtype != nullptr ? subtype->as_name() : nullptr;
        if (mime == nullptr || !is_mime_type(*mime)) {
          summary.embedded_files_with_invalid_mime.push_back(RuleFailure{
              id, "embedded-file stream /" + std::string(key) + " has no valid MIME /Subtype"});
        }
      }
      if (embedded_pdfa) {
        // Many filespecs may name one stream: it is decoded and judged once.
        const std::optional<PdfObjectId> stream_id = written->as_reference();
        const auto known = stream_id ? verdicts.find(*stream_id) : verdicts.end();
        auto conforms = known != verdicts.end() ? PdfResult<bool>(known->second)
                                                : is_embedded_pdfa(document, **value, stream_id,
                                                                   limits, embedded_files);
        if (!conforms) return std::unexpected(conforms.error());
        if (stream_id) verdicts.emplace(*stream_id, *conforms);
        if (!*conforms) {
          summary.embedded_files_not_pdfa.push_back(
              RuleFailure{id, "embedded-file stream /" + std::string(key) +
                                  " is not a valid PDF/A-1 or PDF/A-2 document"});
        }
      }
    }
  }
  return {};
}

}  // namespace vorn::document_features
