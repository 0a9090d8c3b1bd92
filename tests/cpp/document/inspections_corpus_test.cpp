// Runs the syntax, stream-safety and Unicode-name inspections over every file of the shared
// corpus. The test only demands that every run ends (with a summary or an error value); the
// counts of files with a non-empty finding list are printed for the record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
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

class FindingCounts {
 public:
  void add(const std::string& name, bool non_empty) {
    auto& count = counts_[name];
    if (non_empty) ++count;
  }
  void print(std::size_t files) const {
    std::cout << "inspected files: " << files << "\n";
    for (const auto& [name, count] : counts_) std::cout << "  " << name << ": " << count << "\n";
  }

 private:
  std::map<std::string, std::size_t> counts_;
};

TEST(InspectionsCorpus, EveryFileEndsWithoutACrash) {
  const auto files = test::corpus_pdf_files();
  if (files.empty()) GTEST_SKIP() << "no corpus PDF files at " << test::corpus_root();

  const SafetyLimits limits;
  FindingCounts counts;
  std::size_t inspected = 0;
  std::size_t stream_errors = 0;
  std::size_t unicode_errors = 0;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto loaded = testing::load_fixture(std::move(bytes), limits);
    if (!loaded) continue;
    ++inspected;
    SCOPED_TRACE(path.string());

    const auto syntax = syntax::inspect(loaded->document, loaded->raw, loaded->bytes, limits);
    const auto& l = syntax.object_limits;
    counts.add("syntax.out_of_range_integers", !l.out_of_range_integers.empty());
    counts.add("syntax.out_of_range_reals", !l.out_of_range_reals.empty());
    counts.add("syntax.out_of_range_reals_pdfa_2", !l.out_of_range_reals_pdfa_2.empty());
    counts.add("syntax.underflow_reals_pdfa_2", !l.underflow_reals_pdfa_2.empty());
    counts.add("syntax.overlong_strings", !l.overlong_strings.empty());
    counts.add("syntax.overlong_strings_pdfa_2", !l.overlong_strings_pdfa_2.empty());
    counts.add("syntax.overlong_names", !l.overlong_names.empty());
    counts.add("syntax.oversized_arrays", !l.oversized_arrays.empty());
    counts.add("syntax.oversized_dictionaries", !l.oversized_dictionaries.empty());
    counts.add("syntax.raw_stream_locations", !syntax.raw_stream_locations.empty());
    counts.add("header.has_valid_header", syntax.header.has_valid_header);
    counts.add("header.has_binary_comment", syntax.header.has_binary_comment);
    counts.add("header.has_post_eof_data", syntax.header.has_post_eof_data);
    counts.add("header.is_linearized", syntax.header.is_linearized);
    counts.add("header.last_trailer_id", syntax.header.last_trailer_id.has_value());

    const auto streams =
        stream_safety::inspect(loaded->document, limits, loaded->bytes, syntax, loaded->raw);
    if (streams) {
      const auto& s = *streams;
      counts.add("streams.external_stream_entries", !s.external_stream_entries.empty());
      counts.add("streams.lzw_filters", !s.lzw_filters.empty());
      counts.add("streams.invalid_filters_pdfa2", !s.invalid_filters_pdfa2.empty());
      counts.add("streams.xref_streams", !s.xref_streams.empty());
      counts.add("streams.has_xref_stream", s.has_xref_stream);
      counts.add("streams.invalid_lengths", !s.invalid_lengths.empty());
      counts.add("streams.invalid_eol_markers", !s.invalid_eol_markers.empty());
      counts.add("streams.has_odd_hex_string", s.has_odd_hex_string);
      counts.add("streams.has_non_hex_character", s.has_non_hex_character);
      counts.add("streams.has_invalid_xref_subsection_spacing",
                 s.has_invalid_xref_subsection_spacing);
      counts.add("streams.has_invalid_xref_eol", s.has_invalid_xref_eol);
      counts.add("streams.has_invalid_indirect_object_syntax",
                 s.has_invalid_indirect_object_syntax);
      counts.add("streams.invalid_signature_byte_ranges", !s.invalid_signature_byte_ranges.empty());
      counts.add("streams.invalid_signature_certificates",
                 !s.invalid_signature_certificates.empty());
      counts.add("streams.invalid_signature_signer_counts",
                 !s.invalid_signature_signer_counts.empty());
    } else {
      ++stream_errors;
    }

    std::vector<PageEntry> pages;
    if (const auto catalog = catalog::resolve_catalog(loaded->document, limits.max_reference_depth);
        catalog && *catalog) {
      if (auto collected =
              page_tree::collect_pages(loaded->document, *(*catalog)->dictionary, limits))
        pages = std::move(*collected);
    }
    const auto names =
        unicode_names::inspect(loaded->document, pages, limits, InspectionNeed::Required);
    if (names) {
      counts.add("unicode_names.failures", !names->failures.empty());
    } else {
      ++unicode_errors;
    }
  }
  std::cout << "stream-safety errors: " << stream_errors
            << ", Unicode-name errors: " << unicode_errors << "\n";
  counts.print(inspected);
  EXPECT_GT(inspected, 0u);
}

}  // namespace
}  // namespace vorn
