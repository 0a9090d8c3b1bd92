#pragma once

// The rule frame: a rule is a row of data (identifier, message, category, the finding list it
// reads for each profile family, its kind) and one evaluator walks a table of rows, builds the
// failures, picks the object ids and counts the failed checks. Every rule file under
// engine/rules/ writes its rules as tables of these rows; only rules whose message or count
// joins several findings in a way of their own are written as code, named by a row of their
// table (RuleKind::Written). Each rule file lists its tables for the rule catalogue
// (engine/rule_catalogue.hpp), which derives the rule totals of the profiles.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/model.hpp"
#include "engine/failures.hpp"
#include "engine/inspection.hpp"
#include "engine/profiles.hpp"

namespace vorn::validation {

// A set of profiles: bit n stands for the profile whose ordinal is n.
struct ProfileSet {
  std::uint16_t bits = 0;

  constexpr bool contains(ValidationProfile profile) const {
    return (bits >> static_cast<unsigned>(profile) & 1U) != 0;
  }

  friend constexpr ProfileSet operator|(ProfileSet a, ProfileSet b) {
    return ProfileSet{static_cast<std::uint16_t>(a.bits | b.bits)};
  }
  friend constexpr ProfileSet operator&(ProfileSet a, ProfileSet b) {
    return ProfileSet{static_cast<std::uint16_t>(a.bits & b.bits)};
  }
  friend constexpr bool operator==(ProfileSet, ProfileSet) = default;
};

// The set holding just `profile`.
constexpr ProfileSet profile_set(ValidationProfile profile) {
  return ProfileSet{static_cast<std::uint16_t>(1U << static_cast<unsigned>(profile))};
}

// The set of the listed profiles.
template <typename... Profiles>
constexpr ProfileSet profile_set(ValidationProfile first, Profiles... rest) {
  return (profile_set(first) | ... | profile_set(rest));
}

inline constexpr ProfileSet kPdfa1 =
    profile_set(ValidationProfile::PdfA1b, ValidationProfile::PdfA1a);
inline constexpr ProfileSet kPdfa23 =
    profile_set(ValidationProfile::PdfA2b, ValidationProfile::PdfA2a, ValidationProfile::PdfA2u,
                ValidationProfile::PdfA3b, ValidationProfile::PdfA3a, ValidationProfile::PdfA3u);
inline constexpr ProfileSet kPdfa = kPdfa1 | kPdfa23;
inline constexpr ProfileSet kPdfua1 = profile_set(ValidationProfile::PdfUa1);
inline constexpr ProfileSet kAllProfiles = kPdfa | kPdfua1;
inline constexpr ProfileSet kPdfa23LevelA =
    profile_set(ValidationProfile::PdfA2a, ValidationProfile::PdfA3a);
inline constexpr ProfileSet kLevelA = profile_set(ValidationProfile::PdfA1a) | kPdfa23LevelA;
inline constexpr ProfileSet kPdfa23LevelAOrU =
    kPdfa23LevelA | profile_set(ValidationProfile::PdfA2u, ValidationProfile::PdfA3u);
inline constexpr ProfileSet kLevelAOrU = profile_set(ValidationProfile::PdfA1a) | kPdfa23LevelAOrU;
static_assert(kAllProfiles.bits == (1U << kAllValidationProfiles.size()) - 1,
              "every profile belongs to exactly one of the PDF/A-1, PDF/A-2/3 and PDF/UA-1 sets");

// The profile families that finding lists are kept for.
enum class ProfileFamily : std::uint8_t { Pdfa1, Pdfa23, Pdfua1 };

constexpr ProfileFamily profile_family(ValidationProfile profile) {
  if (profile == ValidationProfile::PdfUa1) return ProfileFamily::Pdfua1;
  return profile < ValidationProfile::PdfA2b ? ProfileFamily::Pdfa1 : ProfileFamily::Pdfa23;
}

// One member pointer per profile family; a null member means the rule is not evaluated for
// that family.
template <typename Member>
struct ByFamily {
  Member pdfa_1 = nullptr;
  Member pdfa_2_3 = nullptr;
  Member pdfua_1 = nullptr;

  constexpr Member pick(ValidationProfile profile) const {
    switch (profile_family(profile)) {
      case ProfileFamily::Pdfa1: return pdfa_1;
      case ProfileFamily::Pdfa23: return pdfa_2_3;
      case ProfileFamily::Pdfua1: return pdfua_1;
    }
    return nullptr;
  }
};

// Shorthands for the family choices of a row.
template <typename Member>
constexpr ByFamily<Member> every_pdfa(Member both) {  // one list for every PDF/A profile
  return {both, both, nullptr};
}
template <typename Member>
constexpr ByFamily<Member> by_pdfa_part(Member pdfa_1,
                                        Member pdfa_2_3) {  // PDF/A-1 list, PDF/A-2/3 list
  return {pdfa_1, pdfa_2_3, nullptr};
}
template <typename Member>
constexpr ByFamily<Member> pdfa_1_only(Member list) {
  return {list, nullptr, nullptr};
}
template <typename Member>
constexpr ByFamily<Member> pdfa_2_3_only(Member list) {
  return {nullptr, list, nullptr};
}
template <typename Member>
constexpr ByFamily<Member> pdfua_1_only(Member list) {
  return {nullptr, nullptr, list};
}

// How a row reports.
enum class RuleKind : std::uint8_t {
  // One failure with a fixed (or composed) message when `fails` holds; one check.
  Single,
  // One failure for a non-empty finding list: the first finding's description, the shared
  // object; one check per finding.
  Aggregate,
  // One failure with a fixed message for a non-empty id list, naming the object only when the
  // list holds exactly one id; one check per id.
  IdList,
  // As Aggregate; `label` (when not empty) goes before a first finding without object.
  Located,
  // The rule's own code (`written`), for a rule whose message or count joins findings in a way
  // of its own; the row names it, so that the rule stands in its table like any other.
  Written,
};

// One rule over the summary type `Input`. Rows are written with designated initializers and
// leave unused members at their defaults.
template <typename Input>
struct RuleRow {
  std::string_view id;
  RuleKind kind = RuleKind::Aggregate;
  // Single and IdList rows; Aggregate and Located rows take the first finding's description.
  std::string_view message = {};
  FailureCategory category = FailureCategory::Conformance;
  // Located rows: the label for a first finding without object.
  std::string_view label = {};
  // The profiles the rule applies to, on top of the family choice of its list.
  ProfileSet profiles = kAllProfiles;
  // Aggregate and Located rows.
  ByFamily<std::vector<RuleFailure> Input::*> findings = {};
  // IdList rows.
  ByFamily<std::vector<PdfObjectId> Input::*> ids = {};
  // Single rows: the trigger, the object named (none when null) and, when the message embeds
  // facts of the input, its composition (it replaces `message`). Each is only called for a
  // profile of `profiles`; `object` and `compose` only when `fails` holds.
  bool (*fails)(const Input&, ValidationProfile) = nullptr;
  std::optional<PdfObjectId> (*object)(const Input&, ValidationProfile) = nullptr;
  std::string (*compose)(const Input&, ValidationProfile) = nullptr;
  // Written rows: appends the rule's failures under the row's `id`; only called for a profile
  // of `profiles`.
  void (*written)(std::string_view id, const Input&, ValidationProfile,
                  ValidationFailures&) = nullptr;
};

// Appends the failure of one id list (see RuleKind::IdList).
void report_id_list(const std::vector<PdfObjectId>& ids, std::string_view rule_id,
                    std::string_view message, ValidationFailures& failures);

// Evaluates one row for `profile` and appends its failure, if any.
template <typename Input>
void evaluate_row(const RuleRow<Input>& row, const Input& input, ValidationProfile profile,
                  ValidationFailures& failures) {
  if (!row.profiles.contains(profile)) return;
  switch (row.kind) {
    case RuleKind::Single: {
      if (row.fails == nullptr || !row.fails(input, profile)) return;
      const std::optional<PdfObjectId> object =
          row.object ? row.object(input, profile) : std::nullopt;
      if (row.compose) {
        failures.push(failure(row.id, row.compose(input, profile), object, row.category));
      } else {
        failures.push(failure(row.id, row.message, object, row.category));
      }
      return;
    }
    case RuleKind::Aggregate:
    case RuleKind::Located: {
      const auto list = row.findings.pick(profile);
      if (list == nullptr) return;
      const std::optional<std::string_view> label =
          row.kind == RuleKind::Located && !row.label.empty() ? std::optional(row.label)
                                                              : std::nullopt;
      aggregate_failures_with_location(input.*list, row.id, failures, label);
      return;
    }
    case RuleKind::IdList: {
      const auto list = row.ids.pick(profile);
      if (list == nullptr) return;
      report_id_list(input.*list, row.id, row.message, failures);
      return;
    }
    case RuleKind::Written: {
      if (row.written != nullptr) row.written(row.id, input, profile, failures);
      return;
    }
  }
}

// Evaluates a table of rows in order.
template <typename Input>
void evaluate_rows(std::span<const RuleRow<Input>> rows, const Input& input,
                   ValidationProfile profile, ValidationFailures& failures) {
  for (const RuleRow<Input>& row : rows) evaluate_row(row, input, profile, failures);
}

// One rule of the catalogue: its identifier and the profiles it is evaluated for.
struct CatalogueEntry {
  std::string_view id;
  ProfileSet profiles;
};
using RuleCatalogue = std::vector<CatalogueEntry>;

// The profiles a row is evaluated for: its `profiles`, narrowed for list rows to the profiles
// whose family has a list.
template <typename Input>
constexpr ProfileSet row_profiles(const RuleRow<Input>& row) {
  ProfileSet listed;
  for (const ValidationProfile profile : kAllValidationProfiles) {
    const bool has_list = row.kind == RuleKind::IdList ? row.ids.pick(profile) != nullptr
                          : row.kind == RuleKind::Aggregate || row.kind == RuleKind::Located
                              ? row.findings.pick(profile) != nullptr
                              : true;
    if (has_list) listed = listed | profile_set(profile);
  }
  return row.profiles & listed;
}

// Appends the catalogue entry of one row, or of every row of a table.
template <typename Input>
void list_row(const RuleRow<Input>& row, RuleCatalogue& catalogue) {
  catalogue.push_back({row.id, row_profiles(row)});
}
template <typename Input>
void list_rows(std::span<const RuleRow<Input>> rows, RuleCatalogue& catalogue) {
  for (const RuleRow<Input>& row : rows) list_row(row, catalogue);
}
template <typename Input, std::size_t N>
void list_rows(const RuleRow<Input> (&rows)[N], RuleCatalogue& catalogue) {
  list_rows(std::span<const RuleRow<Input>>(rows), catalogue);
}

// Everything one evaluation reads, handed to every sequence step and to the rules whose rows
// read more than one summary.
struct RuleContext {
  const PdfDocument& document;
  const InspectionSummary& inspections;
  ValidationProfile profile;
  // The PDF/A output colour space (absent for PDF/UA-1), borrowed from the document.
  std::optional<std::string_view> output_color_space;
};

// Evaluates one row over the whole context, for the context's profile.
inline void evaluate_row(const RuleRow<RuleContext>& row, const RuleContext& context,
                         ValidationFailures& failures) {
  evaluate_row(row, context, context.profile, failures);
}

// Two finding lists joined for one rule and put in finding order: findings without object
// first, then by object number and generation, then by description (bytes, a proper prefix
// first). Stable: equal findings keep their joined order; duplicates stay.
std::vector<RuleFailure> sorted_findings(const std::vector<RuleFailure>& first,
                                         const std::vector<RuleFailure>& second);

// `first` followed by `second`, without sorting.
std::vector<RuleFailure> joined_findings(const std::vector<RuleFailure>& first,
                                         const std::vector<RuleFailure>& second);

// The findings of `findings` that equal no entry of `exemptions` (same object, or both
// without one, and the same description bytes), in their order.
std::vector<RuleFailure> without_exemptions(const std::vector<RuleFailure>& findings,
                                            const std::vector<RuleFailure>& exemptions);

}  // namespace vorn::validation
