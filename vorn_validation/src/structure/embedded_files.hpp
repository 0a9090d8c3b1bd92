#pragma once

// How the document-features inspection has the PDF files embedded in a document validated: each
// by a nested, independent lazy validation of its bytes, which the validation engine supplies
// (this layer cannot call it directly).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/object_id.hpp"
#include "base/validation_profile.hpp"
#include "document/error.hpp"

namespace vorn::document_features {

class EmbeddedFileValidator {
 public:
  // What the nested runs of one file keep for one another (the engine's own record, such as the
  // file prepared once for both profiles): empty before the first, dropped with the file.
  using FileState = std::shared_ptr<void>;
  // One nested lazy validation of `bytes` as `profile`: true when it answers compliant. An error
  // is the nested run's own.
  using NestedRun = std::function<PdfResult<bool>(std::string_view bytes,
                                                  ValidationProfile profile, FileState& kept)>;

  // Charges an embedded file's bytes to the validation's decoded total, once per file, before
  // its first nested run; its error ends the validation.
  using Charge = std::function<PdfResult<void>(std::string_view bytes)>;

  explicit EmbeddedFileValidator(NestedRun run, Charge charge = nullptr)
      : run_(std::move(run)), charge_(std::move(charge)) {}

  // Whether an embedded file conforms: it passes as PDF/A-1b or, failing that, as PDF/A-2b. A
  // nested error that is an exceeded safety limit is returned (it ends the whole validation);
  // any other nested error counts as not passing that profile. The bytes are charged once,
  // before the first run. The verdict for an embedded
  // stream with an object id is remembered, so a stream that several filespecs name
  // is validated once per run.
  PdfResult<bool> conforms(std::optional<PdfObjectId> stream, std::string_view bytes);

  // How many nested validations this validator started.
  std::size_t nested_runs() const { return nested_runs_; }

 private:
  NestedRun run_;
  Charge charge_;
  std::map<PdfObjectId, bool> verdicts_;
  std::size_t nested_runs_ = 0;
};

}  // namespace vorn::document_features
