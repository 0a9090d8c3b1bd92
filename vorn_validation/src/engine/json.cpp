/*
 * Turns a validation report into compact JSON text. json_report copies the report into the JSON
 * record, and json_text writes that record through an insertion-ordered nlohmann object. Every
 * string first passes through well_formed_utf8, so the dump only ever meets well-formed UTF-8.
 */
#include "engine/json.hpp"

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace vorn {
namespace {

using Json = nlohmann::ordered_json;

std::string_view json_name(JsonErrorKind kind) {
  // Any kind other than Parser is written as "operational".
  return kind == JsonErrorKind::Parser ? "parser" : "operational";
}

Json object_id_json(const std::optional<PdfObjectId>& id) {
  // An absent id becomes JSON null, so every failure entry still has an "object_id" member.
  if (!id) return nullptr;
  Json object = Json::object();
  object["object_number"] = id->object_number;
  object["generation"] = id->generation;
  return object;
}

}  // namespace

std::string well_formed_utf8(std::string_view text) {
  std::string out;
  // The reservation is only a first guess: each ill-formed subsequence grows to the three bytes of
  // U+FFFD, so the 3 bytes "a\xFFb" become 5.
  out.reserve(text.size());
  std::size_t pos = 0;
  // next_code_point has to move pos forward on every call, ill-formed input included, or this loop
  // does not end.
  while (pos < text.size()) {
    // A well-formed sequence is re-encoded byte for byte; an ill-formed one yields U+FFFD.
    utf8::append_utf8(out, utf8::next_code_point(text, pos));
  }
  return out;
}

JsonValidationReport ValidationReport::json_report() const {
  JsonValidationReport json;
  // The file name is cleaned here already; json_text cleans it again, which leaves well-formed
  // text unchanged.
  if (source) json.file = well_formed_utf8(*source);
  json.profile = profile;
  json.compliant = is_compliant;
  json.rules = rules;
  json.checks = checks;
  json.failures.reserve(failures.size());
  for (const ValidationFailure& failure : failures) {
    json.failures.push_back(
        JsonFailure{failure.rule_id, failure.message, failure.object_id, failure.category});
  }
  return json;
}

std::string json_text(const JsonValidationReport& report) {
  const auto text = [](const std::string& value) { return Json(well_formed_utf8(value)); };
  // Keys come out in insertion order: file, profile, compliant, rules, checks, failures, error.
  // "profile", "compliant" and "failures" are always written; the others appear only when present.
  Json root = Json::object();
  if (report.file) root["file"] = text(*report.file);
  root["profile"] = report.profile ? Json(std::string(as_str(*report.profile))) : Json(nullptr);
  root["compliant"] = report.compliant;
  if (report.rules) {
    Json rules = Json::object();
    rules["total"] = report.rules->total;
    rules["passed"] = report.rules->passed;
    rules["failed"] = report.rules->failed;
    root["rules"] = std::move(rules);
  }
  if (report.checks) {
    Json checks = Json::object();
    checks["failed"] = report.checks->failed;
    root["checks"] = std::move(checks);
  }
  Json failures = Json::array();
  for (const JsonFailure& failure : report.failures) {
    Json entry = Json::object();
    entry["rule"] = text(failure.rule);
    entry["message"] = text(failure.message);
    entry["object_id"] = object_id_json(failure.object_id);
    entry["category"] = std::string(serialized_text(failure.category));
    failures.push_back(std::move(entry));
  }
  root["failures"] = std::move(failures);
  if (report.error) {
    Json error = Json::object();
    error["kind"] = std::string(json_name(report.error->kind));
    error["rule"] = text(report.error->rule);
    error["message"] = text(report.error->message);
    root["error"] = std::move(error);
  }
  // Every string is well-formed already; the replacing handler keeps the writer from ever
  // throwing.
  return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_text(const ValidationReport& report) { return json_text(report.json_report()); }

}  // namespace vorn
