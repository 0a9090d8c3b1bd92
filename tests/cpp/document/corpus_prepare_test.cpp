/*
 * Runs the reader repair and the validation preparation over each shared-corpus file and requires
 * every file to end in a preparation or a document error with a non-empty message. For each file
 * it checks that the repair gives the same result with and without the raw scan index. It also
 * checks that a successful preparation agrees with itself on page and object counts and font
 * totals. It tallies outcomes and declared profiles in sorted maps and prints them after the loop;
 * the printing asserts nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_files.hpp"
#include "document/load.hpp"
#include "document/repair.hpp"
#include "engine/declared_profile.hpp"
#include "engine/preparation.hpp"
#include "engine/profiles.hpp"
#include "platform/test_pdf.hpp"

namespace vorn {
namespace {

// Only the listed kinds get their own label. Every other kind falls to "other limit", so all of
// them share one count in the outcome tally.
std::string_view kind_name(PdfError::Kind kind) {
  switch (kind) {
    case PdfError::Kind::InputTooLarge: return "InputTooLarge";
    case PdfError::Kind::Parse: return "Parse";
    case PdfError::Kind::TooManyObjects: return "TooManyObjects";
    case PdfError::Kind::ReferenceDepth: return "ReferenceDepth";
    case PdfError::Kind::UnexpectedObject: return "UnexpectedObject";
    case PdfError::Kind::XmpDecodeLimit: return "XmpDecodeLimit";
    case PdfError::Kind::IccDecodeLimit: return "IccDecodeLimit";
    default: return "other limit";
  }
}

// Every file of the shared corpus ends in a preparation or a document error, never in a crash,
// and a preparation is consistent in itself. The counts by outcome and the declared profiles
// are printed for the record.
TEST(CorpusPreparation, EveryFileEndsInAPreparationOrAnError) {
  const auto files = test::corpus_pdf_files();
  if (files.empty()) GTEST_SKIP() << "no corpus PDF files at " << test::corpus_root();

  std::map<std::string, std::size_t> outcomes;
  std::map<std::string, std::size_t> declared;
  std::size_t repaired = 0;
  for (const auto& path : files) {
    const std::string bytes = test_pdf::read_file(path);
    // A repaired copy is made only for some files; `repaired` counts how many had one, for the
    // printed record.
    const auto repair = syntax::repair_for_reader(bytes);
    if (repair) ++repaired;
    // The repairs find "endstream" keywords and object headers through the raw scan as they
    // would by reading the bytes.
    if (const auto scan = syntax::scan_raw_index(bytes, SafetyLimits{})) {
      // When the raw scan succeeds, the repair is run again with its index. Both runs must agree
      // on whether a copy exists and, if one does, on its bytes.
      const auto listed = syntax::repair_for_reader(bytes, &*scan);
      EXPECT_EQ(listed.has_value(), repair.has_value()) << path;
      if (listed && repair) {
        EXPECT_EQ(listed->view(), repair->view()) << path;
      }
    }
    const auto prepared = model::prepare_for_validation(bytes, SafetyLimits{});
    if (!prepared) {
      // Errors are keyed by kind name, so the sorted map groups the counts of each kind.
      ++outcomes[std::string("error: ") + std::string(kind_name(prepared.error().kind()))];
      EXPECT_FALSE(prepared.error().message().empty()) << path;
      continue;
    }
    const auto& summary = prepared->normalized;
    // An encrypted document whose content cannot be read is still prepared, but it has no page
    // list and reports zero pages.
    if (summary.encrypted_content_unavailable) {
      ++outcomes["prepared, encrypted content unavailable"];
      EXPECT_FALSE(prepared->pages.has_value()) << path;
      EXPECT_EQ(summary.page_count, 0u) << path;
    } else {
      ++outcomes["prepared"];
      // The next line dereferences `pages`, so this ends the test rather than reading an empty
      // optional.
      ASSERT_TRUE(prepared->pages.has_value()) << path;
      EXPECT_EQ(summary.page_count, prepared->pages->size()) << path;
    }
    EXPECT_EQ(summary.object_count, prepared->document.object_count()) << path;
    EXPECT_LE(summary.fonts.embedded, summary.fonts.total) << path;
    const auto profile = validation::declared_profile(summary);
    if (profile) {
      ++declared[std::string(as_str(*profile))];
    } else if (profile.error().variant() == ValidationError::Kind::MissingProfileDeclaration) {
      ++declared["none declared"];
    } else {
      ++declared["invalid declaration"];
    }
  }

  std::cout << "corpus preparation over " << files.size() << " files (" << repaired
            << " with a repaired copy)\n";
  for (const auto& [outcome, count] : outcomes)
    std::cout << "  " << outcome << ": " << count << "\n";
  std::cout << "declared profiles of the prepared files\n";
  for (const auto& [profile, count] : declared)
    std::cout << "  " << profile << ": " << count << "\n";
}

}  // namespace
}  // namespace vorn
