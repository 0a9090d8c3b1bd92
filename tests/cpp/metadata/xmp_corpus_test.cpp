#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "corpus_files.hpp"
#include "document/load.hpp"
#include "document/object_resolution.hpp"
#include "engine/preparation.hpp"
#include "metadata/xmp.hpp"
#include "platform/pdf_bytes.hpp"

namespace vorn {
namespace {

// Whether the RDF grammar refuses the document's own packet.
bool refused_by_grammar(const platform::ReaderDocument& document, const PdfDocument& summary) {
  if (!summary.xmp_object) return false;
  const platform::PdfObject reference = platform::PdfObject::reference(*summary.xmp_object);
  const auto target =
      object_resolution::resolve_optional(document, reference, SafetyLimits{}.max_reference_depth);
  const auto* stream = target && *target != nullptr ? (*target)->as_stream() : nullptr;
  if (stream == nullptr) return false;
  const auto decoded = document.decode_stream(*stream, SafetyLimits{}.max_decoded_stream_size);
  if (!decoded) return false;
  const auto parsed = metadata::parse_xmp(*decoded);
  return !parsed && parsed.error().kind == metadata::XmpErrorKind::RdfGrammar;
}

std::string_view expectation(const std::filesystem::path& path) {
  // Names end in "-pass" or "-fail", optionally followed by "-" and a letter.
  const std::string stem = path.stem().string();
  if (stem.find("-pass") != std::string::npos) return "pass";
  if (stem.find("-fail") != std::string::npos) return "fail";
  return "other";
}

// Every metadata stream of every corpus file parses into a summary or an error text, never a
// crash. The record: packets refused by the RDF grammar, and files whose document packet has
// entries in the two predefined-schema sets, by the file's expected outcome.
TEST(XmpCorpus, EveryPacketParsesOrIsRefused) {
  const auto root = test::corpus_root();
  const auto files = test::corpus_pdf_files();
  if (files.empty()) GTEST_SKIP() << "no corpus PDF files at " << root;

  std::size_t packets = 0;
  std::size_t packets_refused = 0;
  std::size_t packets_refused_by_grammar = 0;
  std::map<std::string, std::size_t> grammar_messages;
  std::map<std::string, std::size_t> document_packets;  // by expectation
  std::map<std::string, std::size_t> document_refused_by_grammar;
  std::map<std::string, std::size_t> with_properties;
  std::map<std::string, std::size_t> with_value_types;
  std::vector<std::string> passing_with_entries;
  std::map<std::string, std::size_t> entries;  // value-type entry -> files
  for (const auto& path : files) {
    // The document views its streams in the bytes: they are kept while it is read.
    const std::string bytes = test_pdf::read_file(path);
    const auto prepared = validation::prepare_for_validation(bytes, SafetyLimits{});
    if (!prepared) continue;
    for (const auto& entry : prepared->document.objects()) {
      const auto* stream = entry.object.as_stream();
      if (stream == nullptr) continue;
      const auto* type = stream->dictionary.find("Type");
      if (type == nullptr || type->as_name() == nullptr || *type->as_name() != "Metadata") continue;
      const auto decoded =
          prepared->document.decode_stream(*stream, SafetyLimits{}.max_decoded_stream_size);
      if (!decoded) continue;
      ++packets;
      const auto parsed = metadata::parse_xmp(*decoded);
      if (parsed) continue;
      ++packets_refused;
      EXPECT_FALSE(parsed.error().message.empty()) << path;
      if (parsed.error().kind != metadata::XmpErrorKind::RdfGrammar) continue;
      ++packets_refused_by_grammar;
      ++grammar_messages[parsed.error().message];
    }
    const auto& summary = prepared->normalized;
    const std::string outcome(expectation(path));
    if (summary.xmp_parse_error) {
      ++document_packets[outcome];
      if (refused_by_grammar(prepared->document, summary)) ++document_refused_by_grammar[outcome];
    }
    if (!summary.xmp) continue;
    if (summary.xmp_object) ++document_packets[outcome];
    const auto& xmp = *summary.xmp;
    if (!xmp.invalid_predefined_xmp_properties.empty()) ++with_properties[outcome];
    if (!xmp.invalid_predefined_xmp_value_types.empty()) ++with_value_types[outcome];
    for (const auto& value : xmp.invalid_predefined_xmp_value_types) ++entries[value];
    if (outcome == "pass" && !(xmp.invalid_predefined_xmp_properties.empty() &&
                               xmp.invalid_predefined_xmp_value_types.empty())) {
      const std::string name = std::filesystem::relative(path, root).string();
      std::string line = name + ":";
      for (const auto& value : xmp.invalid_predefined_xmp_properties) line += " " + value;
      for (const auto& value : xmp.invalid_predefined_xmp_value_types) line += " " + value;
      passing_with_entries.push_back(line);
      // Only the PDF/A rules read these sets: a file that passes as PDF/A has no entry.
      EXPECT_EQ(name.find("PDF_A-"), std::string::npos) << line;
    }
  }

  const auto print = [](std::string_view title, const std::map<std::string, std::size_t>& counts) {
    std::cout << title << ":";
    for (const auto& [key, count] : counts) std::cout << " " << key << " " << count;
    std::cout << "\n";
  };
  std::cout << "XMP metadata streams: " << packets << ", refused " << packets_refused
            << ", by the RDF grammar " << packets_refused_by_grammar << "\n";
  for (const auto& [message, count] : grammar_messages)
    std::cout << "  " << count << " x " << message << "\n";
  print("document packets (files)", document_packets);
  print("document packets refused by the RDF grammar", document_refused_by_grammar);
  print("files with invalid predefined properties", with_properties);
  print("files with invalid predefined value types", with_value_types);
  for (const auto& [value, count] : entries)
    std::cout << "  " << count << " files: " << value << "\n";
  for (const auto& line : passing_with_entries)
    std::cout << "  pass file with entries: " << line << "\n";
}

}  // namespace
}  // namespace vorn
