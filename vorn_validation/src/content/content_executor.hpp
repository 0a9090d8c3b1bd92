#pragma once

// Content execution: runs every content stream that a page paints (its /Contents and the
// appearance streams of its annotations) operator by operator and records what the content uses
// into a `ContentExecutionSummary`.
//
// Each stream is scanned once (content_scan.hpp) and parsed from the scan's tokens;
// the executor keeps a graphics state with its q/Q stack and the open marked-content sequences
// of the page, resolves colour spaces, and records fonts with their text runs, ExtGStates,
// XObject uses and the findings on nesting, operators, overprinting, tagging and language.
//
// Nested content runs too: form XObjects (Do), images with their masks and alternates, tiling
// and shading patterns (SCN, scn), the glyph procedures of Type 3 fonts (text-showing
// operators) and the streams of annotation appearances. Each nested stream runs one level
// deeper than the stream that invoked it, with a copy of its graphics state and the open
// marked content shared; the ids of the forms, patterns and glyph procedures that are running
// cut reference cycles silently at their second entry. A form, tiling pattern or glyph
// procedure without resources of its own looks its names up in those of the content that
// paints it, then in the page's: every name it finds so is one it inherits, so that it is judged
// alike wherever it is painted from. Text shown after Tf named a font that leads to no font
// dictionary is recorded as text in a missing font.
//
// Bounds: /Contents arrays are walked with an explicit stack, colour spaces resolve through a
// bounded chain, and every recursion that input could drive ends in `ReferenceDepth` (carrying
// `max_reference_depth`) at the limit or at an internal ceiling, whichever comes first, so the
// call stack stays small even under lifted limits. Form XObjects run at most
// `max_form_invocations` times (`FormInvocationLimit`).
//
// Work follows the distinct content, not the number of paths through it: a colour space is
// resolved once per name (or reference) and resources (color_space_memo.hpp); an image's masks
// and alternates are walked once per page; a nested run (form, tiling pattern, glyph procedure)
// met again on its page from the same state adds again what it added instead of running
// (nested_memo.hpp), and a stream run again from the same start that finds the resources it
// looks up as it found them before (page content that pages share, an appearance on every page,
// a glyph procedure of several fonts) adds what its kept run added under its new context
// (stream_replay.hpp). Streams that run again all the same add up to at most 256 bytes per byte
// of the input and a 32nd of `max_total_decoded_content_size`, and to at most sixteen times that
// total (never more than `kRunAgainBytesCeiling`), beyond which execution ends with
// `BoundExceeded` naming the bound; the content streams decoded add up to at most the first of
// these, beyond which execution ends alike. Nested streams with an object id are parsed once per run and
// run again from their parsed operations. Repeated equal colour selections, text runs, ExtGState
// uses and findings are interned, and a finding list keeps at most `kMaxFindingsPerList` distinct
// findings, so memory follows the distinct facts of the content, not its length; a kept finding
// counts its occurrences, so that every one is a failed check.
//
// Letting go: what a page reads of the document is held while it runs (a scope of the object
// table) and let go when it is done; a later page that meets the same objects reads them again,
// at new addresses, and another value may come to an address let go. So what outlives a page
// holds ids or copies of values (the appearances of shared /Annots arrays), and what is keyed by
// the address of a value read goes with the page: the colour-space memo, the pattern views and
// the facts read of XObject and ExtGState dictionaries. Once a nested run met a cycle (its key,
// which names resources by address, is kept for the whole run), nothing more is let go, and
// those memos live on as they would without letting go.
//
// The executor is defined in files of one concept each: content_executor.cpp (pages and their
// /Contents), annotation_appearances.cpp, stream_execution.cpp (one stream: decoding, byte-level
// facts, parsing), operator_dispatch.cpp (the operator switch) with graphics_state_operators,
// marked_content_operators, color_operators, text_operators and painting_operators.cpp;
// xobject_execution, pattern_execution and type3_glyph_execution.cpp (nested content),
// nested_memo.cpp (nested runs kept and replayed), context_recording.cpp (runs recorded to be
// added again under another context) with stream_replay.cpp, color_space_memo.cpp (resolution) and
// color_space_recording.cpp (selections), transparency.cpp and finding_lists.cpp. The record of
// the stream being run is in stream_run.hpp, the page's state in execution_state.hpp.

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/function_ref.hpp"
#include "base/object_id.hpp"
#include "base/object_id_set.hpp"
#include "base/position_index.hpp"
#include "base/saturating.hpp"
#include "content/color_space_memo.hpp"
#include "content/content_parser.hpp"
#include "content/content_resources.hpp"
#include "content/content_summary.hpp"
#include "content/content_support.hpp"
#include "content/context_recording.hpp"
#include "content/execution_state.hpp"
#include "content/marked_content.hpp"
#include "content/nested_memo.hpp"
#include "content/nesting_limit.hpp"
#include "content/recent_entries.hpp"
#include "content/shown_values.hpp"
#include "content/stream_replay.hpp"
#include "document/actual_text_coverage.hpp"
#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "document/simple_font_encoding.hpp"
#include "platform/reader.hpp"

namespace vorn::content_support {

// (page object id, marked-content id) pairs that structure elements with a language cover.
using TaggedMarkedContent = std::pair<PdfObjectId, std::int64_t>;

class ContentExecutor {
 public:
  // Deepest chain of colour-space resolution steps that is followed, whatever the limits;
  // deeper input ends as a finite depth limit would end it.
  static constexpr std::uint64_t kNestingCeiling = kColorSpaceNestingCeiling;
  // Most distinct findings that one finding list keeps; later ones are dropped.
  static constexpr std::size_t kMaxFindingsPerList = 100000;
  // Deepest nesting of forms, patterns, glyph procedures, masks and alternates that runs,
  // whatever the limits; deeper content ends as a finite depth limit would end it.
  static constexpr std::uint64_t kContentNestingCeiling = 256;
  // Most bytes of streams that may run again (`count_run_again`; a replay counts a
  // `kReplayShare`th of the bytes its kept run holds and the context it writes): 256 bytes per
  // byte of the input and a 32nd of
  // `max_total_decoded_content_size`, at most sixteen times `max_total_decoded_content_size`, and
  // never more than the ceiling. The content streams decoded (`check_decoded_content`) are held
  // to 256 bytes per byte of the input and an eighth of `max_total_decoded_content_size`: a file
  // that decodes to hundreds of times its size is made to be run, not read (no file of the test
  // corpora comes within a tenth of it), and running it costs time in the decoded bytes; the
  // eighth lets a small file run one large stream (32 MiB under the default limits, about a
  // second), while a few hundred kilobytes that inflate to hundreds of megabytes end there.
  static constexpr std::uint64_t kRunAgainBytesPerInputByte = 256;
  static constexpr std::uint64_t kRunAgainBytesCeiling = std::uint64_t{1} << 34;
  // A replay walks its record once, with no parsing and no lookups but those it compares: a byte
  // it holds costs about a tenth of a byte run (2,000 pages that share a 200 KB text stream take
  // 0.37 s replayed, 4.7 s run), so it counts an eighth of them.
  static constexpr std::uint64_t kReplayShare = 8;
  // Most runs again of nested runs that met a cycle, whatever the limits.
  static constexpr std::uint64_t kCutRunsAgainCeiling = 10000;
  // Most decoded bytes of nested streams whose parsed operations are kept for running again.
  static constexpr std::uint64_t kPreparedStreamBytes = std::uint64_t{4} << 20;
  // Most bytes that the kept stream runs hold (their texts, lookups and states, and a share for
  // each addition); later runs are not kept. A start keeps its last `kKeptRunsPerStart` runs.
  static constexpr std::uint64_t kKeptRunBytes = std::uint64_t{64} << 20;
  static constexpr std::size_t kKeptRunsPerStart = 4;
  // Streams at least this large are kept from their first run, smaller ones from their second.
  static constexpr std::uint64_t kKeptFromTheFirstRunBytes = std::uint64_t{64} << 10;

  using NestedBody = std::function<PdfResult<void>(PageExecutionState&)>;

  // `input_size`: the bytes of the file the document was read from (they bound the bytes of
  // streams that run again).
  ContentExecutor(const platform::ReaderDocument& document, const SafetyLimits& limits,
                  DecodedContentCache& cache,
                  const std::set<TaggedMarkedContent>& tagged_text_language,
                  std::uint64_t input_size);

  // Runs one page: resources, group colour space, actions flag, /Contents, annotation
  // appearances. `number` counts from 1.
  PdfResult<void> execute_page(const PageEntry& entry, std::uint32_t number);

  // The summary so far, with the decoded byte total stored.
  ContentExecutionSummary take_summary();

  // Keeps no stream run for replay from now on: every stream runs (within the bound on streams
  // that run again). The summary is the same; tests compare the two.
  void keep_no_runs() { kept_run_budget_ = 0; }
  // Leaves out the findings that only PDF/UA-1 reads (content neither tagged nor an artifact,
  // text without a language): a run for another profile would keep them, page after page, for
  // no rule.
  void leave_out_pdfua_content() { inspect_pdfua_content_ = false; }
  // How many streams run again were replayed from a kept run, and how many of those replays
  // handed over to running the rest of their stream.
  struct ReplayCounts {
    std::uint64_t replayed = 0;
    std::uint64_t handed_over = 0;
  };
  ReplayCounts replay_counts() const { return replay_counts_; }

  // Runs one /Contents value (a stream, or arrays of streams) with context `context`.
  PdfResult<void> execute_contents(const platform::PdfObject& contents,
                                   const ResourceContext& resources, PageExecutionState& state,
                                   std::string_view context, std::uint64_t depth);

  // Nested content. `depth` is the nesting level of the nested item (one more than that of the
  // stream that uses it); beyond `max_reference_depth` or `kContentNestingCeiling` it is
  // `ReferenceDepth`. `state` is the caller's: nested streams run with a copy of its graphics
  // state and a stack of their own, and share its open marked content and active ids.
  //
  // An XObject use of kind `kind` (found as `object`, a reference or a direct value): recorded
  // once per resource key in `xobjects`; a form runs (within `max_form_invocations`), an image
  // records its colour space and runs its /Mask, /SMask and /Alternates.
  PdfResult<void> execute_xobject(const platform::PdfObject& object, XObjectUseKind kind,
                                  const ResourceContext& caller, PageExecutionState& state,
                                  std::string_view context, std::uint64_t depth);
  // A pattern selected by SCN or scn: a tiling pattern runs, a shading pattern records the
  // colour space of its shading. The page's named colour spaces never apply inside a pattern.
  PdfResult<void> execute_pattern(const platform::PdfObject& object, const ResourceContext& caller,
                                  PageExecutionState& state, std::string_view context,
                                  std::uint64_t depth);
  // The glyph procedures that `shown` selects in a Type 3 font, each distinct name once.
  PdfResult<void> execute_type3_glyphs(const SelectedFont& font, std::string_view shown,
                                       const ResourceContext& caller, PageExecutionState& state,
                                       std::uint64_t depth);
  // One annotation appearance entry (/N, /R or /D): a stream runs as a form; at depth 0 a
  // dictionary of appearance states runs each state's stream.
  PdfResult<void> execute_appearance_entry(const platform::PdfObject& entry,
                                           const platform::PdfDictionary* page_resources,
                                           PageExecutionState& page_state, std::string_view context,
                                           std::uint64_t depth);

  // Where a recorded colour-space selection stands among the summary's selections, and the
  // identity of its value.
  struct SelectionPlace {
    std::size_t position = 0;
    std::size_t value_id = 0;
  };
  // Resolves `value` as a colour space, records it with `context` and answers the two flags;
  // `place`, when given, receives where the selection was recorded.
  PdfResult<ColorSpaceSelection> record_color_space(const platform::PdfObject& value,
                                                    const ResourceContext& resources,
                                                    std::string_view context,
                                                    std::set<std::string>& inherited_names,
                                                    SelectionPlace* place = nullptr);
  // The colour space `value` after resolution of names, defaults, Indexed bases and
  // Separation/DeviceN alternates.
  PdfResult<platform::PdfObject> resolve_color_space(platform::PdfObject value,
                                                     const ResourceContext& resources,
                                                     std::set<std::string>* inherited_names,
                                                     std::uint64_t depth);
  // The Default space `name` of the resources, then of the page resources; null when absent.
  PdfResult<const platform::PdfObject*> default_color_space(std::string_view name,
                                                           const ResourceContext& resources);
  // Records `value`, found for the Default space `name` (or its fallback), as
  // "{context}/{name}".
  PdfResult<ColorSpaceSelection> record_found_default(const platform::PdfObject& value,
                                                      std::string_view name,
                                                      const ResourceContext& resources,
                                                      std::string_view context,
                                                      SelectionPlace* place = nullptr);
  // Records the /CS of the owner's /Group and notes a transparency group on the current page.
  PdfResult<void> record_group_color_space(const platform::PdfDictionary& owner,
                                           const ResourceContext& resources,
                                           std::string_view context);
  PdfResult<bool> transparency_group_present(const platform::PdfDictionary& owner);
  PdfResult<bool> extgstate_has_transparency(const platform::PdfDictionary& dictionary);

 private:
  struct StreamRun;
  struct PreparedStream;
  // What the glyph procedures of shown text need: the font's /CharProcs and /Resources and the
  // names of the glyphs shown.
  struct Type3Glyphs {
    const platform::PdfDictionary* procedures;
    const platform::PdfDictionary* resources;
    std::vector<std::string> names;
  };
  // A text-showing operator's use of a font, as the recording of a run notes it: the font, the
  // rendering mode, the bytes shown (with where they stand in the kept stream, or empty), the
  // font use and text run they went to, and the byte values for a font judged by them.
  struct ShownText {
    const std::shared_ptr<const SelectedFont>& font;
    std::int64_t rendering_mode;
    std::string_view bytes;
    std::string_view in_stream;
    const std::string* stream;
    std::size_t font_at;
    std::size_t run;
    const std::bitset<256>* values;
    bool actual_text_present;
    std::optional<std::int64_t> mcid;
  };
  // A nested call under way: the recording it suspends, and the marked content open when it
  // began with the fewest open before it.
  struct CallFrame {
    ContextRecording* recording;
    std::size_t open;
    std::size_t fewest_before;
  };

  PdfResult<void> execute_stream(const platform::PdfStream& stream, std::optional<PdfObjectId> id,
                                 const ResourceContext& resources, PageExecutionState& state,
                                 std::string_view context, std::uint64_t depth);
  // Runs decoded `content` (the stream's byte-level facts, then its operations). `kept`: the
  // same bytes when the cache keeps them for the whole run, else null. `handover`: where a replay
  // stopped (the operations before it are not run, nor the byte-level facts applied again), or
  // null.
  PdfResult<void> run_stream(std::string_view content,
                             std::shared_ptr<const std::string> kept,
                             std::optional<PdfObjectId> id, bool ran_before,
                             const ResourceContext& resources,
                             PageExecutionState& state, std::string_view context,
                             std::uint64_t depth, ReplayHandover* handover = nullptr);
  // Replays the facts of a stream that do not depend on its operations; false when the stream
  // is not balanced and runs no operations.
  PdfResult<bool> apply_stream_facts(const PreparedStream& prepared, StreamRun& run);
  // Run a stream from its kept parsed form, or parse it as it runs (its scan kept when it ran
  // before), from operation `first` (after 0, the byte-level facts were applied before); both
  // give whether the operations ran (false: the stream is not balanced).
  PdfResult<bool> run_kept(const PreparedStream& kept, StreamRun& run, std::uint64_t first);
  PdfResult<bool> run_parsed_on_the_fly(std::string_view content, bool ran_before,
                                        StreamRun& run, std::uint64_t first);
  // The stream's kept parsed form when it is nested, has an id and fits what may be kept; it
  // holds `content` (the decoded stream), which its operations view.
  std::shared_ptr<const PreparedStream> kept_prepared_stream(
      const std::shared_ptr<const std::string>& content, std::optional<PdfObjectId> id);
  // Notes the names of resources inherited from the page that the stream referred to.
  void record_inherited_names(const StreamRun& run);
  // Records the colour spaces and the filter and intent facts of the stream's inline images.
  PdfResult<void> record_inline_images(const PreparedStream& prepared, StreamRun& run);

  // Operators: the dispatch (operator_dispatch.cpp), then one handler per operator kind, in
  // the files of their concept (graphics state, marked content, colour, text, painting).
  PdfResult<void> run_operation(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> execute_operation(const ContentOperation& operation, ContentOperator code,
                                    StreamRun& run);
  // `name` of the resource category, looked up for the stream being run. `*repeatable` (when
  // given) tells whether the same lookup again in the run finds the same with no other effect.
  PdfResult<const platform::PdfObject*> lookup_resource(StreamRun& run, std::string_view category,
                                                        std::string_view name,
                                                        bool* repeatable = nullptr);
  PdfResult<void> save_graphics_state(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> restore_graphics_state(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> set_rendering_intent(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> apply_extgstate(const ContentOperation& operation, StreamRun& run);
  // Records the use of the ExtGState `dictionary`, found as `entry` under `name`, once per key.
  void record_extgstate_use(const platform::PdfObject& entry,
                            const platform::PdfDictionary& dictionary, std::string_view name,
                            std::string_view context);
  // What gs reads of `dictionary` (a dictionary of the document, read once); errors of resolving
  // its entries.
  PdfResult<ExtGStateFacts> extgstate_facts(const platform::PdfDictionary& dictionary);
  PdfResult<ExtGStateFacts> read_extgstate_facts(const platform::PdfDictionary& dictionary);
  PdfResult<void> begin_marked_content(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> execute_marked_content(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> end_marked_content(const ContentOperation& operation, StreamRun& run);
  // The property list of BDC or DP: a name looked up in the Properties resources, or the
  // operand itself when it is a dictionary (copied into `written`); null when it is neither.
  PdfResult<const platform::PdfDictionary*> marked_content_properties(
      const ContentOperation& operation, platform::PdfObject& written, StreamRun& run);
  // Opens the sequence of BDC with the facts of its property list (null: none).
  PdfResult<void> begin_property_sequence(const ContentValue& tag,
                                          const platform::PdfDictionary* properties,
                                          bool artifact, StreamRun& run);
  // What a sequence reads of its property list: whether /ActualText is a string, whether /Lang
  // is there, and the MCID.
  struct PropertyFacts {
    bool actual_text = false;
    bool lang = false;
    std::optional<std::int64_t> mcid;
  };
  void open_property_sequence(const PropertyFacts& facts, bool artifact, StreamRun& run);
  // The facts of a property list written in place that names none of /ActualText, /Lang, /Alt
  // and /E (its MCID alone: nearly every one of tagged content), read where it is written; none
  // for any other operand.
  static std::optional<PropertyFacts> in_place_mcid_facts(const ContentValue& operand);
  // The language findings of a Span sequence's /ActualText, /Alt and /E.
  PdfResult<void> inspect_span_language(const platform::PdfDictionary& properties, bool lang,
                                        StreamRun& run);
  // The language findings of a property list.
  void inspect_property_language(const platform::PdfDictionary& properties, StreamRun& run);
  PdfResult<void> select_color_space(const ContentOperation& operation, bool stroking,
                                     StreamRun& run);
  PdfResult<void> select_device_color(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> select_pattern_color(const ContentOperation& operation, bool stroking,
                                       StreamRun& run);
  PdfResult<void> select_font(const ContentOperation& operation, StreamRun& run);
  // Makes `font` (with the name of a direct font) the current font, as a selection notes it.
  void select_known_font(GraphicsState& graphics, const std::shared_ptr<const SelectedFont>& font,
                         const std::string* direct_name);
  PdfResult<void> set_text_rendering_mode(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> show_text(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> paint_xobject(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> paint_shading(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> paint_path(const ContentOperation& operation, bool fills, bool strokes,
                             StreamRun& run);
  PdfResult<void> begin_inline_image(const ContentOperation& operation, StreamRun& run);
  PdfResult<void> paint(bool fills, bool strokes, StreamRun& run);
  // Painting or showing text on a side whose colour space was never selected uses the initial
  // DeviceGray. A DefaultGray space of the resources stands in for it, as for g and G, and is
  // recorded; without one the use is the content default DeviceGray (`uses_default_gray`).
  PdfResult<void> record_initial_gray(StreamRun& run);

  // The colour space `value` names, a name or a reference, from the memo or resolved and kept
  // there; its effect on the inherited names is applied to `inherited_names`. Null when it is
  // met again inside its own resolution (never for a resolution that starts at depth 0).
  PdfResult<ResolvedColorSpace*> memoised_color_space(const platform::PdfObject& value,
                                                      std::string key_value,
                                                      const ResourceContext& resources,
                                                      std::set<std::string>* inherited_names,
                                                      std::uint64_t depth);
  // A page dictionary and its resources (inherited or its own; null when none), as read now.
  struct PageRead {
    const platform::PdfDictionary* dictionary;
    const platform::PdfDictionary* resources;
  };
  PdfResult<PageRead> read_page(const PageEntry& entry);
  // The body of `execute_page`, run while the page's objects are held.
  PdfResult<void> run_page(const PageEntry& entry, std::uint32_t number);
  // Empties the memo when `page_resources` are not those of the page before: entries point at
  // one another, and the recent selections at them, so they go together.
  void forget_color_spaces_of_other_pages(const platform::PdfDictionary* page_resources);
  // Lets go of what the page read, and empties what is keyed by the address of a value read
  // (the memo among them).
  void let_go_of_page();
  // Applies what resolving `entry` did to the inherited names to `names`.
  void apply_inherited_names(ResolvedColorSpace& entry, std::set<std::string>* names);
  // The name of the device space `full`, the `at`th of DeviceGray, DeviceRGB and DeviceCMYK.
  const platform::PdfObject& device_space_name(std::size_t at, std::string_view full);
  // One resolution step of `resolve_color_space`, without the memo.
  PdfResult<platform::PdfObject> resolve_color_space_step(platform::PdfObject value,
                                                          const ResourceContext& resources,
                                                          std::set<std::string>* inherited_names,
                                                          std::uint64_t depth);
  // Adds `count` selections of `value` (of identity `value_id`) under `context` to the summary,
  // interned with equal earlier ones (the value and the context are copied only for a new one);
  // gives its position. A bare name is interned by its value alone, at its first context (see
  // `SelectedColorSpace`).
  std::size_t add_color_space_selection(const platform::PdfObject& value, std::size_t value_id,
                                        std::string_view context, std::uint64_t count);
  // Counts `count` more of the selection at `place`, as adding it again would.
  void count_selection_again(SelectionPlace place, std::uint64_t count);
  // A colour-space selection recorded lately from its name or reference: the same value under
  // the same resources and context, resolved without changing inherited names, is the same
  // selection again, counted without being resolved or interned again.
  struct RecentSelection {
    platform::PdfObject value;
    const platform::PdfDictionary* resources;
    const platform::PdfDictionary* page_resources;
    bool resources_are_inherited;
    std::string context;
    const ResolvedColorSpace* entry;
    SelectionPlace place;
    ColorSpaceSelection selection;
  };
  const RecentSelection* recent_selection(const platform::PdfObject& value,
                                          const ResourceContext& resources,
                                          std::string_view context) const;
  void keep_recent_selection(const platform::PdfObject& value, const ResourceContext& resources,
                             std::string_view context, const ResolvedColorSpace& entry,
                             SelectionPlace place);
  // Records the Default space of device family `family` (0 gray, 1 RGB, 2 CMYK) for the stream
  // being run, or the device space itself where the resources have none, with
  // "{context}/{Default name}"; from the second time in the stream on, by counting the first
  // selection again.
  PdfResult<void> record_device_family(std::size_t family, StreamRun& run);
  // The identity of a recorded value (a colour space, a resource dictionary): equal values
  // share it.
  std::size_t value_identity(const platform::PdfObject& value);
  // The identity of the text `fingerprint`, among those of recorded values.
  std::size_t fingerprint_identity(std::string fingerprint);

  // Runs recorded under one context and added again under another (context_recording.cpp).
  // Notes, while a run is recorded, `count` more additions to the finding at `position` of
  // `list` (null: to the colour selection at `position`, of value `value_id`).
  void note_touch(std::vector<RuleFailure>* list, std::size_t position, std::uint64_t count,
                  std::optional<std::size_t> value_id = std::nullopt);
  // The run being recorded met something whose record depends on more than its context.
  void note_context_dependent();
  // The recording of the run under way when it may still be kept, else null.
  ContextRecording* events_recording() const;
  // What the recorded run added, worded without its context; none when it cannot be added
  // again.
  std::optional<ContextAdditions> finish_context_recording(const ContextRecording& recording) const;
  // Adds the additions [`from`, `to`) of a recorded run under `context`; false (nothing added)
  // when a finding list could fill up meanwhile, so that they would be counted otherwise.
  bool add_again(const ContextAdditions& kept, std::size_t from, std::size_t to,
                 std::string_view context);

  // Text and fonts of recorded runs (text_recording.cpp). The position of `font` in the events
  // of `recording`, added when it is new.
  std::uint32_t note_font(ContextRecording& recording,
                          const std::shared_ptr<const SelectedFont>& font);
  // Notes a Tf of the run being recorded that selected `font` (from the direct dictionary named
  // `direct_name`, when given).
  void note_font_selection(const std::shared_ptr<const SelectedFont>& font,
                           std::optional<std::string_view> direct_name);
  // Notes one text-showing operator of the run being recorded.
  void note_text_use(ContextRecording& recording, const ShownText& shown);
  // Notes an MCID that the run being recorded opened, `tagged` with a language or not.
  void note_mcid(std::int64_t mcid, bool tagged);
  // Adds the text runs [`texts_from`, `texts_to`) and pieces [`pieces_from`, `pieces_to`) of
  // `events` again, their fonts being `fonts` (`RecordedEvents::fonts` as this replay has them);
  // `content` is the decoded stream, `pieces` the views of the pieces added.
  void add_text_again(const RecordedEvents& events, std::size_t texts_from, std::size_t texts_to,
                      std::size_t pieces_from, std::size_t pieces_to,
                      const std::vector<std::shared_ptr<const SelectedFont>>& fonts,
                      const std::shared_ptr<const std::string>& content,
                      std::vector<std::string_view>& pieces);

  // Nested calls of recorded runs (call_recording.cpp). Makes the nested call `call` of the
  // stream being run (of kind `kind`, painting what `name` found, or showing `shown`), suspending
  // the recording of the stream meanwhile, and notes it in the recording.
  PdfResult<void> make_call(StreamRun& run, RecordedCall::Kind kind, std::string_view name,
                            std::string_view shown, FunctionRef<PdfResult<void>()> call);
  CallFrame begin_call(const PageExecutionState& state);
  // Ends the call of `frame`: whether it left the open marked content as it found it.
  bool end_call(const CallFrame& frame, const PageExecutionState& state);
  void note_call(RecordedCall::Kind kind, std::string_view name, std::string_view shown,
                 const StreamRun& run);
  // Makes the recorded call `call` of `kept` again, from `state` (its graphics state set).
  PdfResult<void> make_call_again(const RecordedCall& call, const StreamReplay& kept,
                                  const ResourceContext& resources, PageExecutionState& state,
                                  std::string_view context, std::uint64_t depth);

  // Streams run again, replayed from a kept run (stream_replay.cpp).
  // The resource `name` of `category`, looked up in `resources` as `content_support::resource`
  // looks it up (noting inherited names in `inherited_names`, when given); the lookup is noted
  // for the run being recorded and for the colour space being resolved.
  // `origin`, when given, receives where the resource was found.
  PdfResult<const platform::PdfObject*> find_resource(const ResourceContext& resources,
                                                      std::string_view category,
                                                      std::string_view name,
                                                      std::set<std::string>* inherited_names,
                                                      ResourceOrigin* origin = nullptr);
  // Notes what the resolution of `entry` read for the run being recorded and for the colour
  // space being resolved, which used it.
  void note_color_space_reads(const ResolvedColorSpace& entry);
  // The start of a run of stream `id` from `state` with `resources`, as text.
  std::string replay_key(PdfObjectId id, const ResourceContext& resources,
                         const PageExecutionState& state) const;
  // The run kept under `key` whose lookups find in `resources` what they found, whose MCIDs the
  // current page covers as they were covered and whose start font `state` holds when it read it;
  // null for none.
  std::shared_ptr<const StreamReplay> kept_run(const std::string& key,
                                               const ResourceContext& resources,
                                               const PageExecutionState& state);
  // Adds what `kept` added under `context` (with the ExtGStates that `resources` hold now),
  // making its nested calls again at `depth` + 1, and leaves its state in `state`; or, where the
  // replay cannot go on as the run went, gives where the rest of the stream `content` is to run
  // from (with the state there in `state`).
  PdfResult<std::optional<ReplayHandover>> replay(const StreamReplay& kept,
                                                  const ResourceContext& resources,
                                                  PageExecutionState& state,
                                                  std::string_view context, std::uint64_t depth,
                                                  const std::shared_ptr<const std::string>& content);
  // The fonts of `events` as a replay under `context` from the start font `start` has them.
  std::vector<std::shared_ptr<const SelectedFont>> live_fonts(
      const RecordedEvents& events, const std::shared_ptr<const SelectedFont>& start,
      std::string_view context) const;
  // Records the use of the ExtGState that the lookup at `position` of `kept` finds now.
  void record_extgstate_again(const StreamReplay& kept, std::size_t position,
                              const ResourceContext& resources, std::string_view context);
  // The identity of what a run reads of `entry`, found in `category` (see `ResourceLookup`).
  std::size_t lookup_identity(std::string_view category, const platform::PdfObject* entry);
  // Keeps the run of `recording` (begun from `key`, leaving `state`) when it may be replayed.
  void keep_run(std::string key, ContextRecording& recording, const PageExecutionState& state);
  // Counts the bytes of a stream with an id that runs again (of its kept run, when that is
  // replayed) against their bound: `BoundExceeded` naming it beyond.
  PdfResult<void> count_run_again(std::uint64_t bytes);
  // `BoundExceeded` once the content decoded so far passes the bound by the input.
  PdfResult<void> check_decoded_content() const;
  // The bound that grows with the input: 256 bytes per input byte and the share of
  // `max_total_decoded_content_size` that `share` names (its divisor), with its name.
  struct InputShare {
    std::uint64_t divisor;
    std::string_view name;
  };
  static constexpr InputShare kRunAgainShare{
      32, "256 x the input size + max_total_decoded_content_size / 32"};
  static constexpr InputShare kDecodedShare{
      8, "256 x the input size + max_total_decoded_content_size / 8"};
  struct InputBound {
    std::uint64_t limit;
    std::string_view name;
  };
  InputBound bound_by_input(InputShare share) const;

  // Runs nested content `body` (the stream of `id`) on a state that starts with a copy of the
  // caller's graphics state and shares its open marked content and active ids, or, when the same
  // run from the same state was kept, adds what it did again.
  PdfResult<void> run_nested(std::optional<PdfObjectId> id, const ResourceContext& resources,
                             PageExecutionState& state, std::string_view context,
                             std::uint64_t depth, const NestedBody& body);
  PdfResult<void> replay_nested(const NestedRunEffects& kept, PageExecutionState& state);
  std::string nested_run_key(PdfObjectId id, const ResourceContext& resources,
                             const PageExecutionState& state, std::string_view context,
                             std::uint64_t depth) const;
  // Makes `id` active; false when it already is (a cycle, cut by the caller).
  bool enter_active(PageExecutionState& state, PdfObjectId id);

  // The annotations of a page: their flags and their appearance streams. A shared /Annots array
  // is walked once (`walk_annotations`, which records the annotations with appearances); later
  // pages run only those appearances.
  // The appearance dictionary is held, not pointed at: the array's later pages may come in
  // another generation, after the objects it was read from were let go.
  struct AnnotationAppearance {
    std::size_t index;
    platform::PdfDictionary states;
  };
  PdfResult<void> execute_annotations(const platform::PdfDictionary& page,
                                      const platform::PdfDictionary* page_resources,
                                      PageExecutionState& state, std::uint32_t number);
  PdfResult<std::vector<AnnotationAppearance>> walk_annotations(
      const platform::PdfObject& annots_entry, const platform::PdfDictionary* page_resources,
      PageExecutionState& state, std::uint32_t number);
  // Records the flags of one annotation; its appearance dictionary, or null.
  PdfResult<const platform::PdfDictionary*> annotation_appearance_states(
      const platform::PdfDictionary& annotation);
  // Runs the /N, /R and /D entries of the appearance dictionary of annotation `index`.
  PdfResult<void> run_appearances(const platform::PdfDictionary& states,
                                  const platform::PdfDictionary* page_resources,
                                  PageExecutionState& state, std::uint32_t number,
                                  std::size_t index);
  // A form XObject (or an appearance stream) and an image with its masks and alternates.
  PdfResult<void> execute_form(const platform::PdfObject& object,
                               const platform::PdfDictionary& dictionary, bool is_stream,
                               const ResourceContext& caller, PageExecutionState& state,
                               std::string_view context, std::uint64_t depth);
  PdfResult<void> execute_image(const platform::PdfObject& object,
                                const platform::PdfDictionary& dictionary, XObjectUseKind kind,
                                const ResourceContext& caller, PageExecutionState& state,
                                std::string_view context, std::uint64_t depth);
  PdfResult<void> execute_image_alternates(const platform::PdfDictionary& image,
                                           const ResourceContext& caller,
                                           PageExecutionState& state, std::string_view context,
                                           std::uint64_t depth);
  // What painting reads of an XObject dictionary of the document: its /Subtype (a name, or
  // none), whether an /SMask other than null stands in it, and its /ImageMask. Read once per
  // dictionary.
  struct XObjectFacts {
    std::optional<std::string_view> subtype;
    bool soft_mask = false;
    std::optional<bool> image_mask;
  };
  PdfResult<XObjectFacts> xobject_facts(const platform::PdfDictionary& dictionary);
  // The /Resources dictionary of `owner`, resolved; null when absent or of another kind.
  PdfResult<const platform::PdfDictionary*> own_resources(const platform::PdfDictionary& owner);
  // The body of `execute_pattern`, run while the pattern is active.
  PdfResult<void> run_pattern(const platform::PdfObject& object, const ResourceContext& caller,
                              PageExecutionState& state, std::string_view context,
                              std::uint64_t depth);
  PdfResult<void> execute_shading_pattern(const platform::PdfDictionary& pattern,
                                          const ResourceContext& resources,
                                          std::string_view context);
  // A glyph procedure: its own /Resources or the font's, uncoloured when the flag says so or
  // its content starts with the d1 operator.
  PdfResult<void> execute_standalone_stream(const platform::PdfObject& object,
                                            const ResourceContext& resources,
                                            PageExecutionState& state, std::string_view context,
                                            std::uint64_t depth);
  // Checks and counts one form execution: `FormInvocationLimit` once `max_form_invocations` ran.
  PdfResult<void> reserve_form_invocation();
  // `ReferenceDepth` when nested content at `depth` lies beyond the limit or the ceiling.
  PdfResult<void> check_nesting(std::uint64_t depth) const;
  // `resources` (the page's, or those a pattern inherits) without their /ColorSpace entry, for
  // patterns; each view is kept for the run.
  const platform::PdfDictionary* pattern_page_resources(const platform::PdfDictionary* resources);

  // `in_stream`: the same bytes where they stand in the kept stream `kept`, or empty.
  void record_font_use(const std::shared_ptr<const SelectedFont>& font, std::int64_t rendering_mode,
                       std::string_view bytes, std::string_view in_stream,
                       const std::shared_ptr<const std::string>& kept,
                       const std::vector<MarkedContent>& open);
  // The position of the use of `font` in the summary, added with `rendering_mode` at its first
  // use.
  std::size_t font_position(const std::shared_ptr<const SelectedFont>& font,
                            std::int64_t rendering_mode);
  // The same, as the entry among `positioned_fonts_` that holds it (valid until the next call).
  struct PositionedFont;
  PositionedFont& positioned_font(const std::shared_ptr<const SelectedFont>& font,
                                  std::int64_t rendering_mode);
  // The selection of the direct font dictionary `entry`, named `name` (as text) in a stream of
  // context `context`: known by its stream and its name.
  std::shared_ptr<const SelectedFont> direct_font(const platform::PdfObject& entry,
                                                  std::string_view name,
                                                  std::string_view context) const;
  // Whether the font may be composite, so that its shown bytes must be kept in order.
  bool may_be_composite(const SelectedFont& font) const;
  // Whether the font entry `entry` resolves to a dictionary (or fails to resolve).
  bool names_font_dictionary(const platform::PdfObject& entry) const;
  // Records text shown with `font`, a name that leads to no font dictionary, in the stream run.
  void record_missing_font(const std::shared_ptr<const MissingFont>& font, StreamRun& run);
  // The position of the run of font `font_at` equal to `run` but for its occurrences, added
  // when there is none (true then); `run.occurrences` are counted on it.
  std::pair<std::size_t, bool> intern_text_run(std::size_t font_at, const FontTextRun& run);
  // `intern_text_run` for a show, within `enclosing`, with `font`, a font judged by its byte
  // values; a show with the fields of the font's last one goes to the same run without a search.
  std::pair<std::size_t, bool> intern_value_run(PositionedFont& font,
                                                const MarkedContent::Enclosing& enclosing);
  // Whether a structure element's /ActualText covers the page and MCID of `run`.
  bool covered_by_actual_text(const FontTextRun& run);
  // The glyph procedures that `shown` selects in the Type 3 font `font`; none for another font.
  // `procedures`, when given, receives false when the font has no glyph procedures at all (it
  // is no Type 3 font, or has no /CharProcs dictionary), whatever is shown.
  PdfResult<std::optional<Type3Glyphs>> type3_glyphs(const SelectedFont& font,
                                                     std::string_view shown,
                                                     bool* procedures = nullptr);
  // Runs the procedures of `glyphs`, each once.
  PdfResult<void> run_type3_glyphs(const Type3Glyphs& glyphs, const SelectedFont& font,
                                   const ResourceContext& caller, PageExecutionState& state,
                                   std::uint64_t depth);
  // Writes the byte values of the runs of fonts that are not composite into their runs.
  void write_text_run_values();
  // Adds values gathered by `pending_values_` to their run and font use.
  void add_shown_values(const PendingShownValues::Gathered& given);
  // The text runs of each font indexed for the runs of every page (see `execute_page`).
  void index_text_runs_of_every_page();
  void record_untagged_content(std::optional<PdfObjectId> id,
                               const std::vector<MarkedContent>& open, std::string_view context,
                               std::string_view kind);
  // The same for what the operator being run paints; `kind` is a literal.
  void record_untagged_content(StreamRun& run, std::string_view kind);
  void record_artifact_if_nested(bool is_artifact, std::optional<PdfObjectId> id,
                                 const std::vector<MarkedContent>& open, std::string_view context);
  void record_tagged_content_if_nested_in_artifact(bool is_tagged, std::optional<PdfObjectId> id,
                                                   const std::vector<MarkedContent>& open,
                                                   std::string_view context);
  void record_form_mcid();
  // Whether `mcid` on the current page is one that a structure element with a language covers.
  bool tagged_with_language(std::optional<std::int64_t> mcid) const;
  // Appends a finding unless the same finding is already in the list or the list is full; then
  // counts it as one more occurrence (see the definition).
  // Gives the finding's position in the list.
  std::size_t add_finding(std::vector<RuleFailure>& list, std::optional<PdfObjectId> id,
                          std::string description, std::uint64_t count = 1);
  // Counts `count` more occurrences of the finding at `position`. (Inline: text counts its
  // findings again string after string.)
  void count_finding_again(std::vector<RuleFailure>& list, std::size_t position,
                           std::uint64_t count = 1) {
    list[position].occurrences = saturating_add(list[position].occurrences, count);
    if (!recording_.empty() || context_recording_ != nullptr)
      note_finding_again(list, position, count);
  }
  // What `count_finding_again` notes for the recordings under way.
  void note_finding_again(std::vector<RuleFailure>& list, std::size_t position,
                          std::uint64_t count);
  // `add_finding` of the finding that `describe()` writes, for a caller that adds the same
  // finding again and again: `known` keeps where the first call put it, and later calls count
  // there as `add_finding` would, without writing the description again.
  template <typename Describe>
  void add_same_finding(std::vector<RuleFailure>& list, std::optional<std::size_t>& known,
                        std::optional<PdfObjectId> id, Describe&& describe) {
    // Past the ceiling `add_finding` counts on the last finding, whatever it is.
    if (known && list.size() < kMaxFindingsPerList) {
      count_finding_again(list, *known);
    } else {
      known = add_finding(list, id, describe());
    }
  }
  // Moves the findings of the byte-level limit checks from `limit_scratch_` into the summary.
  void merge_limit_findings();

  const platform::ReaderDocument& document_;
  const SafetyLimits& limits_;
  DecodedContentCache& cache_;
  const std::set<TaggedMarkedContent>& tagged_text_language_;
  ContentExecutionSummary summary_;
  std::uint64_t decoded_bytes_ = 0;
  std::map<ResourceKey, std::size_t> font_indices_;
  // The fonts whose positions `font_position` gave last (held, so that their addresses stay
  // their own), with those positions, the oldest replaced first: text shows a few fonts many
  // times over, in turn.
  // A font judged by its byte values also keeps the run its last show went to, with the fields
  // that found it (its /ActualText presence, page and MCID): a run that no /ActualText covers
  // stays the same run for those fields, so a show with the same ones goes to it again.
  struct LastValueRun {
    bool actual_text_present = false;
    std::optional<PdfObjectId> page;
    std::optional<std::int64_t> mcid;
    std::size_t at = 0;
  };
  struct PositionedFont {
    std::shared_ptr<const SelectedFont> font;
    std::size_t at = 0;
    std::optional<LastValueRun> last_run;
  };
  std::array<PositionedFont, 4> positioned_fonts_;
  std::size_t oldest_positioned_ = 0;
  // The selections of font objects (`selected_fonts_`) that have no glyph procedures.
  std::unordered_set<const SelectedFont*> fonts_without_procedures_;
  // The last few of them that text was shown in: fonts shown in turn are found without hashing.
  RecentEntries<const SelectedFont*> recent_without_procedures_;
  // Whether `font` is one of `fonts_without_procedures_`.
  bool known_without_procedures(const SelectedFont* font);
  // The selection of each font object that Tf selected (`select_font`).
  std::map<PdfObjectId, std::shared_ptr<const SelectedFont>> selected_fonts_;
  std::vector<PdfObjectId> form_stack_;
  std::uint64_t form_invocations_ = 0;
  // Nested executions running now: their streams are worth keeping parsed.
  std::uint64_t nested_runs_ = 0;
  std::map<PdfObjectId, std::shared_ptr<const PreparedStream>> prepared_streams_;
  std::uint64_t prepared_stream_bytes_ = 0;
  // Pattern views of resources, by the resources they were made from.
  std::map<const platform::PdfDictionary*, std::unique_ptr<platform::PdfDictionary>>
      pattern_resources_;
  // Nested runs of this page kept for use again, by their inputs, and those being recorded,
  // innermost last.
  std::unordered_map<std::string, NestedRunEffects> nested_memo_;
  std::vector<NestedRunEffects> recording_;
  // The inputs of nested runs that met a cycle, and how often such runs ran again.
  std::unordered_set<std::string> cut_runs_;
  std::uint64_t cut_runs_again_ = 0;
  // Bytes of streams that ran again (of kept runs replayed), and the size of the input that
  // bounds them.
  std::uint64_t run_again_bytes_ = 0;
  std::uint64_t input_size_ = 0;
  // Streams with an id that ran (nested or not), and the scans of those that ran again.
  ObjectIdSet streams_run_;
  std::map<PdfObjectId, std::shared_ptr<const PreparedStream>> stream_facts_;
  // Stream runs kept for replay by their start (the last `kKeptRunsPerStart` of each), with the
  // bytes they hold; the recording under way, and the colour space being resolved.
  std::unordered_map<std::string, std::vector<std::shared_ptr<const StreamReplay>>> kept_runs_;
  std::uint64_t kept_run_bytes_ = 0;
  std::uint64_t kept_run_budget_ = kKeptRunBytes;
  ReplayCounts replay_counts_;
  ContextRecording* context_recording_ = nullptr;
  ColorSpaceReads* color_space_reads_ = nullptr;
  // The fewest marked-content sequences open since the nested call under way began.
  std::size_t fewest_open_in_call_ = SIZE_MAX;
  // The untagged-content finding made last.
  struct UntaggedContent {
    std::optional<PdfObjectId> id;
    std::string kind;
    std::string context;
    std::optional<std::size_t> position;
  };
  UntaggedContent last_untagged_content_;
  // Counts the untagged-content findings made: a run that knows the last one by this count
  // knows it is still the last.
  std::uint64_t untagged_findings_made_ = 0;
  // The annotations with appearances of the /Annots arrays walked so far, by array id.
  std::map<PdfObjectId, std::vector<AnnotationAppearance>> annotation_arrays_;
  // Images of this page whose masks and alternates were walked.
  std::set<PdfObjectId> images_walked_;
  // The encodings of the Type 3 fonts met so far.
  std::map<ResourceKey, font_embedding::SimpleFontEncoding> type3_encodings_;
  bool inspect_pdfua_content_ = true;
  std::uint32_t current_page_ = 0;
  std::optional<PdfObjectId> current_page_object_id_;

  // Colour spaces resolved so far, and the state of the resolution under way: the deepest level
  // it reached and where it notes the inherited names it removes.
  std::map<ColorSpaceKey, ResolvedColorSpace> color_space_memo_;
  std::array<platform::PdfObject, 3> device_space_names_;
  // Where the selection of each device space itself (gray, RGB, CMYK), made for resources
  // without its Default space, is counted: one entry for every context, as for any bare name.
  std::array<std::optional<SelectionPlace>, 3> device_selections_ = {};
  // The page resources of the pages whose resolutions the memo holds; and what the page being
  // run read of the document, held until it is done (see `execute_page`).
  const platform::PdfDictionary* memo_page_resources_ = nullptr;
  std::optional<platform::ObjectTable::Scope> page_scope_;
  page_tree::HeldParents held_parents_;
  // The colour spaces whose resolution is under way, which a resolution meets again only in a
  // cycle.
  std::set<ColorSpaceKey> resolving_color_spaces_;
  std::uint64_t deepest_color_space_level_ = 0;
  std::set<std::string>* removed_inherited_names_ = nullptr;
  // Advanced for every stream run, and for every applied effect that changed a name set.
  std::uint64_t inherited_names_epoch_ = 0;
  std::uint64_t inherited_names_changes_ = 0;
  std::unordered_map<std::string, std::size_t> value_identities_;

  // Interning of repeated facts: a text form of each distinct fact, mapped to its position.
  // A selection is known by its value's identity and its context (empty for a bare name, which
  // is held once whatever its context); looked up by a view, so that the key is made only for a
  // new selection.
  struct SelectionKey {
    std::size_t value_id;
    std::string context;
  };
  struct SelectionView {
    std::size_t value_id;
    std::string_view context;
  };
  struct SelectionKeyHash {
    using is_transparent = void;
    std::size_t operator()(const SelectionView& key) const {
      return std::hash<std::string_view>{}(key.context) ^ (key.value_id * 0x9E3779B97F4A7C15ULL);
    }
    std::size_t operator()(const SelectionKey& key) const {
      return (*this)(SelectionView{key.value_id, key.context});
    }
  };
  struct SelectionKeyEqual {
    using is_transparent = void;
    static SelectionView view(const SelectionKey& key) { return {key.value_id, key.context}; }
    static SelectionView view(const SelectionView& key) { return key; }
    bool operator()(const auto& a, const auto& b) const {
      return view(a).value_id == view(b).value_id && view(a).context == view(b).context;
    }
  };
  std::unordered_map<SelectionKey, std::size_t, SelectionKeyHash, SelectionKeyEqual>
      color_space_positions_;
  // The selections recorded last (`recent_selection`), replaced in turn.
  RecentEntries<RecentSelection> recent_selections_;
  // The text runs of each font by a hash of their fields (see `record_font_use`), and the page
  // whose runs the index holds. A run is keyed by its page, so while every page entry is a page
  // of its own only the runs of the current page are indexed; from the first page met again on,
  // the runs of every page are.
  struct TextRunIndex {
    PositionIndex positions;
    std::uint32_t page = 0;
    // The runs that keep no page (see `intern_text_run`), without and with /ActualText.
    std::array<std::optional<std::size_t>, 2> without_page;
  };
  std::vector<TextRunIndex> text_run_positions_;
  // The byte values of each run of a font that is not composite (empty for the others).
  std::vector<BlockList<std::bitset<256>>> text_run_values_;
  // The values shown into runs of those fonts and not yet added to `text_run_values_` and the
  // fonts' shown bytes (`add_shown_values`; all of them by `write_text_run_values`).
  PendingShownValues pending_values_;
  // What /ActualText covers (`covered_by_actual_text`), read at the first run that asks.
  std::optional<actual_text::Coverage> actual_text_coverage_;
  ObjectIdSet pages_met_;
  bool direct_page_met_ = false;
  bool text_runs_indexed_whole_ = false;
  std::set<ResourceKey> extgstate_keys_;
  // What painting read of each XObject dictionary.
  std::unordered_map<const platform::PdfDictionary*, XObjectFacts> xobject_facts_;
  // What gs read of each ExtGState dictionary.
  std::unordered_map<const platform::PdfDictionary*, ExtGStateFacts> extgstate_facts_;
  // The findings kept in each list, by object and description.
  DistinctFindings findings_kept_;
  // Where the byte-level limit checks write before their findings are merged.
  ContentExecutionSummary limit_scratch_;
};

// Runs the content of every page in order; `input_size` is the size of the file the document
// was read from (see `ContentExecutor`). Errors: `UnexpectedObject` "page is not a
// dictionary", the decode limits, `ReferenceDepth`, `BoundExceeded` and the errors of object
// resolution; no partial summary is returned. With `pdfua_content` not applicable, the findings
// that only PDF/UA-1 reads are left out (see `ContentExecutor::leave_out_pdfua_content`).
PdfResult<ContentExecutionSummary> execute_content(
    const platform::ReaderDocument& document, const std::vector<PageEntry>& pages,
    DecodedContentCache& cache, const std::set<TaggedMarkedContent>& tagged_text_language,
    const SafetyLimits& limits, std::uint64_t input_size,
    InspectionNeed pdfua_content = InspectionNeed::Unknown);
// As `execute_content`, keeping no stream run for replay: every stream runs again (within the
// bound on streams run again). The summary is the same; tests and the bench compare the two.
PdfResult<ContentExecutionSummary> execute_content_running_every_stream(
    const platform::ReaderDocument& document, const std::vector<PageEntry>& pages,
    DecodedContentCache& cache, const std::set<TaggedMarkedContent>& tagged_text_language,
    const SafetyLimits& limits, std::uint64_t input_size,
    InspectionNeed pdfua_content = InspectionNeed::Unknown);

}  // namespace vorn::content_support
