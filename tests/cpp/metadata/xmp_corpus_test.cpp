#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corpus_files.hpp"
#include "document/load.hpp"
#include "document/object_resolution.hpp"
#include "engine/preparation.hpp"
#include "metadata/xmp.hpp"
#include "platform/test_pdf.hpp"

namespace vorn {
namespace {

// Every metadata stream of every corpus file parses into a summary: the corpus holds no packet
// that the parser refuses, so the document summary of every file with a catalog packet holds
// that packet. Only the PDF/A rules read the two predefined-schema sets: a file that passes as
// PDF/A has no entry in them.
TEST(XmpCorpus, EveryPacketParsesAndPassingPdfAFilesHaveNoInvalidPredefinedEntries) {
  const auto root = test::corpus_root();
  const auto files = test::corpus_pdf_files();
  if (files.empty()) GTEST_SKIP() << "no corpus PDF files at " << root;
  for (const auto& path : files) {
    const std::string name = std::filesystem::relative(path, root).string();
    SCOPED_TRACE(name);
    // The document views its streams in the bytes: they are kept while it is read.
    const std::string bytes = test_pdf::read_file(path);
    const auto prepared = model::prepare_for_validation(bytes, SafetyLimits{});
    if (!prepared) continue;
    for (const auto& entry : prepared->document.objects()) {
      const auto* stream = entry.object.as_stream();
      if (stream == nullptr) continue;
      const auto* type = stream->dictionary.find("Type");
      if (type == nullptr || type->as_name() == nullptr || *type->as_name() != "Metadata") continue;
      const auto decoded =
          prepared->document.decode_stream(*stream, SafetyLimits{}.max_decoded_stream_size);
      if (!decoded) continue;
      const auto parsed = metadata::parse_xmp(*decoded);
      EXPECT_TRUE(parsed) << parsed.error().message;
    }
    const PdfDocument& summary = prepared->normalized;
    EXPECT_FALSE(summary.xmp_parse_error) << *summary.xmp_parse_error;
    if (!summary.xmp) continue;
    const bool passes = path.stem().string().find("-pass") != std::string::npos;
    if (passes && name.find("PDF_A-") != std::string::npos) {
      EXPECT_TRUE(summary.xmp->invalid_predefined_xmp_properties.empty());
      EXPECT_TRUE(summary.xmp->invalid_predefined_xmp_value_types.empty());
    }
  }
}

}  // namespace
}  // namespace vorn
