#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "base/object_limits.hpp"
#include "content/content_resources.hpp"
#include "content/content_syntax.hpp"
#include "content/stream_run.hpp"

// Each operation of a stream: the limit checks of its operands, the undefined-operator record,
// and the handler of its operator.

namespace vorn::content_support {

namespace {

// Whether a value that is no container could give a limit finding: a real out of the PDF/A-2/3
// range is out of the PDF/A-1 range too, and a string too long for PDF/A-1 is too long for
// PDF/A-2/3.
bool scalar_may_exceed_limits(const ContentValue& value) {
  switch (value.kind()) {
    case ContentValue::Kind::Integer:
      return object_limits::integer_out_of_range(*value.as_integer());
    case ContentValue::Kind::Real:
      return object_limits::out_of_range_in_single_precision(*value.as_real());
    case ContentValue::Kind::String:
      return object_limits::judge_string_length(value.as_string()->size()).overlong_pdfa_2;
    default: return false;
  }
}

// Whether an operand could give a limit finding, so that it is worth examining whole: a
// container holding another container is examined, one of scalars only when one of them could
// (a dictionary's keys are names, which give none).
bool may_exceed_limits(const ContentValue& operand) {
  if (!operand.is_container()) return scalar_may_exceed_limits(operand);
  const auto items = operand.items();
  return std::any_of(items.begin(), items.end(), [](const ContentValue& item) {
    return item.is_container() || scalar_may_exceed_limits(item);
  });
}

}  // namespace

PdfResult<void> ContentExecutor::run_operation(const ContentOperation& operation, StreamRun& run) {
  if (std::any_of(operation.begin(), operation.end(), may_exceed_limits)) {
    // Examined as values of their own, as the rest of the document's values are.
    for (const auto& operand : operation) {
      collect_content_object_limit_findings(operand.to_object(), run.id, run.context,
                                            operation.operator_name, limit_scratch_);
    }
    merge_limit_findings();
  }
  const auto code = classify_operator(operation.operator_name);
  if (code == ContentOperator::Undefined) {
    summary_.undefined_operators.try_emplace(std::string(operation.operator_name), run.context);
  }
  return execute_operation(operation, code, run);
}

PdfResult<void> ContentExecutor::execute_operation(const ContentOperation& operation,
                                                   ContentOperator code, StreamRun& run) {
  using Op = ContentOperator;
  // Every operator is listed, so that a new one cannot be left out unnoticed.
  switch (code) {
    case Op::Undefined:
    case Op::Passive: return {};
    case Op::q: return save_graphics_state(operation, run);
    case Op::Q: return restore_graphics_state(operation, run);
    case Op::BMC: return begin_marked_content(operation, run);
    case Op::BDC:
    case Op::DP: return execute_marked_content(operation, run);
    case Op::EMC: return end_marked_content(operation, run);
    case Op::CS: return select_color_space(operation, true, run);
    case Op::cs: return select_color_space(operation, false, run);
    case Op::G:
    case Op::g:
    case Op::RG:
    case Op::rg:
    case Op::K:
    case Op::k: return select_device_color(operation, run);
    case Op::SCN: return select_pattern_color(operation, true, run);
    case Op::scn: return select_pattern_color(operation, false, run);
    case Op::ri: return set_rendering_intent(operation, run);
    case Op::gs: return apply_extgstate(operation, run);
    case Op::Tf: return select_font(operation, run);
    case Op::Tr: return set_text_rendering_mode(operation, run);
    case Op::ShowText: return show_text(operation, run);
    case Op::Do: return paint_xobject(operation, run);
    case Op::sh: return paint_shading(operation, run);
    case Op::Fill: return paint_path(operation, true, false, run);
    case Op::Stroke: return paint_path(operation, false, true, run);
    case Op::FillStroke: return paint_path(operation, true, true, run);
    case Op::BI: return begin_inline_image(operation, run);
  }
  return {};
}

PdfResult<const platform::PdfObject*> ContentExecutor::lookup_resource(StreamRun& run,
                                                                       std::string_view category,
                                                                       std::string_view name,
                                                                       bool* repeatable) {
  // A lookup that notes no inherited name finds the same again in the same stream, whose
  // recording noted it the first time: it is made once.
  if (repeatable != nullptr) *repeatable = true;
  if (const auto* known = run.lookups.find(category, name)) return *known;
  ResourceOrigin origin = ResourceOrigin::Nowhere;
  const auto found = find_resource(run.resources, category, name, &run.inherited_names, &origin);
  if (!found) return found;
  const bool notes_a_name =
      origin == ResourceOrigin::Page ||
      (origin == ResourceOrigin::Own && run.resources.resources_are_inherited);
  if (!notes_a_name) run.lookups.add(category, name, *found);
  if (repeatable != nullptr) *repeatable = !notes_a_name;
  return found;
}

}  // namespace vorn::content_support
