#include "content/content_executor.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "content/stream_run.hpp"

// The colour operators: colour-space selection (CS, cs), device colours (G, g, RG, rg, K, k)
// and pattern colours (SCN, scn), and the initial DeviceGray of a side never selected.

namespace vorn::content_support {

PdfResult<void> ContentExecutor::select_color_space(const ContentOperation& operation,
                                                    bool stroking, StreamRun& run) {
  const auto& rc = run.resources;
  if (operation.size() != 1 || rc.uncolored_type3_glyph) return {};
  const auto name = operation[0].as_name();
  if (!name) return {};
  auto selection = record_color_space(run.color_space_name(stroking, *name), rc,
                                      run.texts.of_leaf(operation.operator_name),
                                      run.inherited_names);
  if (!selection) return std::unexpected(selection.error());
  auto& graphics = run.state.graphics;
  if (stroking) {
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

PdfResult<void> ContentExecutor::select_device_color(const ContentOperation& operation,
                                                     StreamRun& run) {
  if (run.resources.uncolored_type3_glyph) return {};
  const auto& op = operation.operator_name;
  const char letter = static_cast<char>(op[0] | 0x20);
  if (auto recorded = record_device_family(letter == 'g' ? 0 : letter == 'r' ? 1 : 2, run);
      !recorded) {
    return recorded;
  }
  auto& graphics = run.state.graphics;
  const bool stroking = op[0] >= 'A' && op[0] <= 'Z';
  (stroking ? graphics.stroking_pattern : graphics.nonstroking_pattern) = false;
  (stroking ? graphics.stroking_color_space_selected
            : graphics.nonstroking_color_space_selected) = true;
  return {};
}

PdfResult<void> ContentExecutor::record_device_family(std::size_t family, StreamRun& run) {
  // The same space recorded under the same context in the same stream is the same selection
  // again, whose lookups the run has noted already.
  if (const auto& known = run.device_families[family]) {
    count_selection_again(*known, 1);
    return {};
  }
  struct DeviceFamily {
    std::string_view default_name;
    std::string_view device;
  };
  static constexpr DeviceFamily kFamilies[] = {{"DefaultGray", "DeviceGray"},
                                               {"DefaultRGB", "DeviceRGB"},
                                               {"DefaultCMYK", "DeviceCMYK"}};
  SelectionPlace place;
  const auto& [default_name, device] = kFamilies[family];
  const auto found = default_color_space(default_name, run.resources);
  if (!found) return std::unexpected(found.error());
  // Without its Default space the selection is the device space's own, a bare name counted on
  // one entry whatever the context: once it is known, it is counted there without resolving
  // the name again (the lookup just made is all that resolution reads).
  auto& own = device_selections_[family];
  if (*found == nullptr && own && color_space_reads_ == nullptr) {
    count_selection_again(*own, 1);
    run.device_families[family] = *own;
    return {};
  }
  auto recorded = record_found_default(
      *found != nullptr ? **found : device_space_name(family, device), default_name,
      run.resources, run.context, &place);
  if (!recorded) return std::unexpected(recorded.error());
  if (*found == nullptr) own = place;
  run.device_families[family] = place;
  return {};
}

PdfResult<void> ContentExecutor::select_pattern_color(const ContentOperation& operation,
                                                      bool stroking, StreamRun& run) {
  const auto& graphics = run.state.graphics;
  const bool pattern_side = stroking ? graphics.stroking_pattern : graphics.nonstroking_pattern;
  if (run.resources.uncolored_type3_glyph || !pattern_side || operation.empty()) return {};
  const auto last = operation.back().as_name();
  if (!last) return {};
  const auto name = *last;
  const auto found = lookup_resource(run, "Pattern", name);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return {};
  return make_call(run, RecordedCall::Kind::Pattern, name, {}, [&] {
    return execute_pattern(**found, run.resources, run.state,
                           run.texts.of_resource("Pattern", name), run.depth + 1);
  });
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
  return record_device_family(0, run);
}

}  // namespace vorn::content_support
