// Runs the syntax, stream-safety and Unicode-name inspections over every file of the shared
// corpus (the sanitizer build: its sample). Every run ends with a summary, and each of the
// findings that few corpus files show holds for exactly the files the table below names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_files.hpp"
#include "document/catalog.hpp"
#include "document/page_tree.hpp"
#include "document/stream_safety.hpp"
#include "document/syntax_inspection.hpp"
#include "document/unicode_names.hpp"
#include "inspection_fixture.hpp"

namespace vorn {
namespace {

// What the three inspections found in one file.
struct Inspected {
  // The syntax summary comes first; stream_safety::inspect takes it as an input.
  SyntaxSummary syntax;
  StreamSafetySummary streams;
  UnicodeNameSummary names;
};

// A yes/no finding. `name` is the key looked up in expected_files(), and `holds` reduces the
// summaries to one bool.
struct Fact {
  std::string_view name;
  std::function<bool(const Inspected&)> holds;
};

// Built once on first call. Each predicate tests a summary list for non-emptiness or reads a flag.
// Facts with no entry in expected_files(), such as post_eof_data, oversized_arrays or the
// signature checks, must hold for no inspected file.
const std::vector<Fact>& facts() {
  static const std::vector<Fact> table = {
      {"header.invalid", [](const Inspected& i) { return !i.syntax.header.has_valid_header; }},
      {"header.no_binary_comment",
       [](const Inspected& i) { return !i.syntax.header.has_binary_comment; }},
      {"header.post_eof_data",
       [](const Inspected& i) { return i.syntax.header.has_post_eof_data; }},
      {"header.no_last_trailer_id",
       [](const Inspected& i) { return !i.syntax.header.last_trailer_id.has_value(); }},
      {"syntax.out_of_range_integers",
       [](const Inspected& i) { return !i.syntax.object_limits.out_of_range_integers.empty(); }},
      {"syntax.out_of_range_reals",
       [](const Inspected& i) { return !i.syntax.object_limits.out_of_range_reals.empty(); }},
      {"syntax.out_of_range_reals_pdfa_2",
       [](const Inspected& i) {
         // This differs from the plain out_of_range_reals list; each of the two lists is checked
         // against its own set of files.
         return !i.syntax.object_limits.out_of_range_reals_pdfa_2.empty();
       }},
      {"syntax.underflow_reals_pdfa_2",
       [](const Inspected& i) { return !i.syntax.object_limits.underflow_reals_pdfa_2.empty(); }},
      {"syntax.overlong_strings",
       [](const Inspected& i) { return !i.syntax.object_limits.overlong_strings.empty(); }},
      {"syntax.overlong_strings_pdfa_2",
       [](const Inspected& i) { return !i.syntax.object_limits.overlong_strings_pdfa_2.empty(); }},
      {"syntax.overlong_names",
       [](const Inspected& i) { return !i.syntax.object_limits.overlong_names.empty(); }},
      {"syntax.oversized_arrays",
       [](const Inspected& i) { return !i.syntax.object_limits.oversized_arrays.empty(); }},
      {"syntax.oversized_dictionaries",
       [](const Inspected& i) { return !i.syntax.object_limits.oversized_dictionaries.empty(); }},
      {"streams.external_stream_entries",
       [](const Inspected& i) { return !i.streams.external_stream_entries.empty(); }},
      {"streams.lzw_filters", [](const Inspected& i) { return !i.streams.lzw_filters.empty(); }},
      {"streams.invalid_filters_pdfa2",
       [](const Inspected& i) { return !i.streams.invalid_filters_pdfa2.empty(); }},
      {"streams.invalid_lengths",
       [](const Inspected& i) { return !i.streams.invalid_lengths.empty(); }},
      {"streams.invalid_eol_markers",
       [](const Inspected& i) { return !i.streams.invalid_eol_markers.empty(); }},
      {"streams.odd_hex_string", [](const Inspected& i) { return i.streams.has_odd_hex_string; }},
      {"streams.non_hex_character",
       [](const Inspected& i) { return i.streams.has_non_hex_character; }},
      {"streams.invalid_xref_subsection_spacing",
       [](const Inspected& i) { return i.streams.has_invalid_xref_subsection_spacing; }},
      {"streams.invalid_xref_eol",
       [](const Inspected& i) { return i.streams.has_invalid_xref_eol; }},
      {"streams.invalid_indirect_object_syntax",
       [](const Inspected& i) { return i.streams.has_invalid_indirect_object_syntax; }},
      {"streams.invalid_signature_byte_ranges",
       [](const Inspected& i) { return !i.streams.invalid_signature_byte_ranges.empty(); }},
      {"streams.invalid_signature_certificates",
       [](const Inspected& i) { return !i.streams.invalid_signature_certificates.empty(); }},
      {"streams.invalid_signature_signer_counts",
       [](const Inspected& i) { return !i.streams.invalid_signature_signer_counts.empty(); }},
      {"unicode_names.failures", [](const Inspected& i) { return !i.names.failures.empty(); }},
  };
  return table;
}

// The corpus files (by corpus_sample_key) for which each fact holds; a fact named nowhere holds
// for no file.
const std::map<std::string_view, std::set<std::string_view>>& expected_files() {
  // Keys must match a Fact name exactly; a key that matches no fact is never looked up. A file can
  // sit under several facts: the four 6-1-10-t01 files show both LZW filters and PDF/A-2 invalid
  // filters. The overlong_strings_pdfa_2 set holds the three overlong_strings files plus two more.
  // UA files have only two folders, so their key is the two folders and the name.
  static const std::map<std::string_view, std::set<std::string_view>> table = {
      {"header.invalid",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-2-t01-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-2-t01-fail-b.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-2-t01-fail-b.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-2-t01-fail-c.pdf"}},
      {"header.no_binary_comment",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-2-t02-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-2-t02-fail-b.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-2-t02-fail-c.pdf"}},
      {"header.no_last_trailer_id",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-3-t01-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-3-t02-pass-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-2-t01-fail-b.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-3-t01-pass-a.pdf"}},
      {"streams.invalid_eol_markers",
       {"verapdf/PDF_A-2b/veraPDF test suite 6-1-7-1-t01-fail-b.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-7-1-t02-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-7-1-t03-fail-a.pdf"}},
      {"streams.invalid_filters_pdfa2",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-10-t01-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-10-t01-fail-b.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-10-t01-fail-c.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-10-t01-fail-d.pdf"}},
      {"streams.invalid_indirect_object_syntax",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-8-t01-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-9-t01-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-9-t03-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-9-t03-fail-c.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-9-t04-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-9-t04-fail-b.pdf"}},
      {"streams.invalid_lengths",
       {"verapdf/PDF_A-2b/veraPDF test suite 6-1-7-1-t02-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-7-1-t03-fail-a.pdf"}},
      {"streams.invalid_xref_eol",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-4-t02-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-4-t02-fail-b.pdf"}},
      {"streams.invalid_xref_subsection_spacing",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-4-t01-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-4-t01-fail-b.pdf"}},
      {"streams.lzw_filters",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-10-t01-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-10-t01-fail-b.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-10-t01-fail-c.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-10-t01-fail-d.pdf"}},
      {"syntax.out_of_range_integers",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t01-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-13-t01-fail-c.pdf"}},
      {"syntax.out_of_range_reals",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t02-fail-d.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t02-fail-f.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-2-10-t07-fail-d.pdf",
        "verapdf/PDF_UA-1/7-18.3-t01-pass-a.pdf",
        "verapdf/PDF_UA-1/7.18.3-t01-fail-a.pdf",
        "verapdf/PDF_UA-1/7.18.3-t01-fail-b.pdf",
        "verapdf/PDF_UA-1/7.18.6.2-t01-fail-a.pdf",
        "verapdf/PDF_UA-1/7.18.6.2-t01-pass-a.pdf",
        "verapdf/PDF_UA-1/7.18.6.2-t02-fail-a.pdf",
        "verapdf/PDF_UA-1/7.18.6.2-t02-fail-b.pdf",
        "verapdf/PDF_UA-1/7.18.6.2-t02-pass-a.pdf",
        "verapdf/PDF_UA-1/7.2-t25-fail-a.pdf",
        "verapdf/PDF_UA-1/7.2-t25-pass-a.pdf",
        "verapdf/PDF_UA-1/7.2-t25-pass-b.pdf"}},
      {"syntax.overlong_names",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t04-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-13-t04-fail-b.pdf"}},
      {"syntax.overlong_strings",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t03-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t03-fail-b.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t03-fail-d.pdf"}},
      {"syntax.overlong_strings_pdfa_2",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t03-fail-a.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t03-fail-b.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t03-fail-d.pdf",
        "verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t03-pass-b.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-13-t03-fail-d.pdf"}},
      {"syntax.oversized_dictionaries",
       {"verapdf/PDF_A-1b/veraPDF test suite 6-1-12-t06-fail-a.pdf"}},
      {"unicode_names.failures",
       {"verapdf/PDF_A-2b/veraPDF test suite 6-1-8-t01-fail-a.pdf",
        "verapdf/PDF_A-2b/veraPDF test suite 6-1-8-t01-fail-b.pdf"}},
  };
  return table;
}

// The inspections run in order: syntax, then stream safety, which takes the syntax summary, then
// Unicode names over the collected pages. A failed inspection records a test failure and returns
// nullopt, so the caller skips the file. The error text in each EXPECT message is read only when
// the check fails.
std::optional<Inspected> inspect(const testing::LoadedFixture& loaded, const SafetyLimits& limits) {
  Inspected found{syntax::inspect(loaded.document, loaded.raw, loaded.bytes, limits), {}, {}};
  auto streams = stream_safety::inspect(loaded.document, limits, loaded.bytes, found.syntax,
                                        loaded.raw);
  EXPECT_TRUE(streams) << "stream safety: " << streams.error().message();
  if (!streams) return std::nullopt;
  found.streams = std::move(*streams);
  std::vector<PageEntry> pages;
  // The outer test is the resolution's success and the inner one is whether a catalog exists.
  // Without both, `pages` stays empty.
  if (const auto catalog = catalog::resolve_catalog(loaded.document, limits.max_reference_depth);
      catalog && *catalog) {
    // A failed page collection also leaves `pages` empty, so the Unicode-name inspection then runs
    // over no pages rather than stopping.
    if (auto collected = page_tree::collect_pages(loaded.document, *(*catalog)->dictionary, limits))
      pages = std::move(*collected);
  }
  // InspectionNeed::Required is passed, and a failure of this inspection ends the file's check
  // through the lines below.
  auto names = unicode_names::inspect(loaded.document, pages, limits, InspectionNeed::Required);
  EXPECT_TRUE(names) << "Unicode names: " << names.error().message();
  if (!names) return std::nullopt;
  found.names = std::move(*names);
  return found;
}

// Runs with the default limits. Files for which load_fixture gives nothing are skipped silently:
// those where the raw scan fails or both the strict and lenient reader loads fail. Such files are
// not checked against the table.
TEST(InspectionsCorpus, EveryRunEndsWithASummaryAndTheRareFindingsHoldForTheirFiles) {
  const auto files = test::corpus_pdf_files();
  if (files.empty()) GTEST_SKIP() << "no corpus PDF files at " << test::corpus_root();
  const SafetyLimits limits;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read in binary mode, so no line-ending translation alters the bytes the
    // inspections see.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto loaded = testing::load_fixture(std::move(bytes), limits);
    if (!loaded) continue;
    const std::string key = test::corpus_sample_key(path);
    // Each failure inside the loop is tagged with the file's key, so a mismatch names the file as
    // it appears in the table.
    SCOPED_TRACE(key);
    const auto found = inspect(*loaded, limits);
    if (!found) continue;
    for (const Fact& fact : facts()) {
      const auto named = expected_files().find(fact.name);
      // A fact with no table entry is expected false for every file. Otherwise it must hold
      // exactly when the key is in its set; a file outside the set that shows the finding fails
      // the test just as a listed file that lacks it does.
      const bool expected = named != expected_files().end() && named->second.contains(key);
      EXPECT_EQ(fact.holds(*found), expected) << fact.name;
    }
  }
}

}  // namespace
}  // namespace vorn
