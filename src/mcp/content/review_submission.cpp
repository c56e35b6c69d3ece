// Every value is looked up with find and type-tested, so any shape of the
// agent's arrays reads without a throw; the validator judges what was read.
#include "mcp/content/review_submission.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "mcp/tools/tool_arguments.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Reads a review's arguments into a payload, then offers a check and a one-line summary for what
// was read. The small readers replace a missing or mistyped value with a default, and
// read_review_entries builds each list from them. check_change_annotations relies on the trimming
// done during that read: it tests only for empty strings, so annotations built elsewhere must be
// trimmed first.
constexpr std::size_t kMaxChangeAnnotations = 100;

std::string text_of(const json& entry, std::string_view key) {
  const json* value = find_argument(entry, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Keeps "not given" apart from "given as an empty string", which text_of merges into one.
std::optional<std::string> optional_text_of(const json& entry, std::string_view key) {
  const json* value = find_argument(entry, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A JSON integer that fits 64 signed bits; anything else is `otherwise`.
std::int64_t integer_of(const json* value, std::int64_t otherwise) {
  // A number written with a fraction, such as 3.0, is a float to the JSON library and so yields
  // `otherwise`.
  if (!value || !value->is_number_integer()) return otherwise;
  // The parser stores non-negative integers as unsigned, so large ones need a range test before
  // the cast: 9223372036854775808 is one above the signed maximum and yields `otherwise` instead
  // of turning negative.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return otherwise;
    return static_cast<std::int64_t>(number);
  }
  return value->get<std::int64_t>();
}

const json& array_argument(const json& arguments, std::string_view key) {
  // Static because a reference to it is returned; a local array would be gone before the caller's
  // loop ran. Otherwise the result points into `arguments`, which must outlive its use.
  static const json kEmpty = json::array();
  const json* value = find_argument(arguments, key);
  return value && value->is_array() ? *value : kEmpty;
}

// The two findings lists share this shape and differ only in the key that holds the fix.
records::ReviewPayloadFinding finding_of(const json& entry, std::string_view fix_key) {
  return {text_of(entry, "category"),    text_of(entry, "severity"),
          text_of(entry, "file"),        integer_of(find_argument(entry, "line"), 0),
          text_of(entry, "description"), text_of(entry, fix_key)};
}

}  // namespace

records::ReviewPayload read_review_entries(const json& arguments) {
  records::ReviewPayload review;
  // The fallback is -1 because 0 is a real count; finalize_review_document takes any negative
  // count as not given.
  review.files_reviewed_count = integer_of(find_argument(arguments, "files_reviewed_count"), -1);
  review.phases_reviewed_count = integer_of(find_argument(arguments, "phases_reviewed_count"), -1);
  for (const auto& e : array_argument(arguments, "automated_checks"))
    review.automated_checks.push_back({text_of(e, "name"), text_of(e, "result"), optional_text_of(e, "detail")});
  for (const auto& e : array_argument(arguments, "acceptance_criteria"))
    review.acceptance_criteria.push_back(
        {text_of(e, "ac_id"), text_of(e, "text"), text_of(e, "status"), text_of(e, "evidence")});
  for (const auto& e : array_argument(arguments, "headline_findings"))
    review.headline_findings.push_back(
        {text_of(e, "severity"), text_of(e, "impact"), optional_text_of(e, "source_ref")});
  for (const auto& e : array_argument(arguments, "required_changes"))
    review.required_changes.push_back({text_of(e, "text"), optional_text_of(e, "severity_group")});
  for (const auto& e : array_argument(arguments, "code_quality_findings"))
    review.code_quality_findings.push_back(finding_of(e, "suggested_fix"));
  for (const auto& e : array_argument(arguments, "security_findings"))
    review.security_findings.push_back(finding_of(e, "remediation"));
  // An entry without a string `text` is skipped, whereas the lists above keep such entries with
  // empty fields. A blank string is still kept here.
  for (const auto& e : array_argument(arguments, "decisions"))
    if (const json* text = find_argument(e, "text"); text && text->is_string())
      review.decisions.push_back(text->get<std::string>());
  // A malformed annotation is kept with empty fields so that check_change_annotations can refuse
  // it; skipping it would hide the mistake from the agent.
  for (const auto& e : array_argument(arguments, "change_annotations"))
    review.change_annotations.push_back(
        {std::string(trim_white_space(text_of(e, "file"))), std::string(trim_white_space(text_of(e, "note")))});
  return review;
}

Result<void> check_change_annotations(const std::vector<records::ReviewPayloadChangeAnnotation>& annotations) {
  // The fields are checked before the cap, so 101 entries with one blank note report the missing
  // field. Exactly 100 complete entries pass.
  for (const auto& annotation : annotations)
    if (annotation.file.empty() || annotation.note.empty())
      return fail(
          "change_annotation_missing_field: every change_annotations entry needs a non-empty `file` and "
          "`note`");
  if (annotations.size() > kMaxChangeAnnotations)
    return fail("change_annotations_over_cap: at most 100 change annotations are accepted");
  return {};
}

std::string review_change_summary(const std::string& verdict, const std::string& summary) {
  const std::string label = verdict == "request_changes" ? "REQUEST CHANGES"
                            : verdict == "approve"       ? "APPROVE"
                                                         : verdict;
  std::string_view first_line = summary;
  // Without a line feed the whole summary is the first line. "approve" with "Looks
  // good.\r\nDetails" gives "APPROVE: Looks good."; a summary that opens with a line feed leaves
  // nothing after the colon and space.
  if (const auto end = first_line.find('\n'); end != std::string_view::npos) first_line = first_line.substr(0, end);
  if (first_line.ends_with('\r')) first_line.remove_suffix(1);
  return label + ": " + std::string(trim_white_space(first_line));
}

}  // namespace korvane::mcp
