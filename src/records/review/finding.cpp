// Reading and writing findings and their value sets for their callers.
#include "records/review/finding.h"

#include <array>

namespace korvane::records {

// Gives callers plain functions over the codec templates: from_text takes raw text, from_value
// takes JSON that is already parsed, and both answer with a CodecResult to be checked. Key names
// and required members come from the Spec specialisations in the header. Only finding_status_label
// stays outside the codec and uses a table of its own.
CodecResult<Finding> read_finding(std::string_view text) { return codec::from_text<Finding>(text); }

void serialize_finding(std::string& out, const Finding& finding) { out += codec::to_compact(finding); }

CodecResult<Locator> deserialize_locator_value(const nlohmann::json& value) {
  return codec::from_value<Locator>(value);
}

CodecResult<Severity> deserialize_severity(std::string_view text) { return codec::from_text<Severity>(text); }
CodecResult<Severity> deserialize_severity_value(const nlohmann::json& value) {
  return codec::from_value<Severity>(value);
}
CodecResult<Confidence> deserialize_confidence(std::string_view text) { return codec::from_text<Confidence>(text); }
CodecResult<Confidence> deserialize_confidence_value(const nlohmann::json& value) {
  return codec::from_value<Confidence>(value);
}
CodecResult<FindingStatus> deserialize_finding_status(std::string_view text) {
  return codec::from_text<FindingStatus>(text);
}
CodecResult<FindingStatus> deserialize_finding_status_value(const nlohmann::json& value) {
  return codec::from_value<FindingStatus>(value);
}
CodecResult<ValidationOutcome> deserialize_validation_outcome(std::string_view text) {
  return codec::from_text<ValidationOutcome>(text);
}
CodecResult<ValidationOutcome> deserialize_validation_outcome_value(const nlohmann::json& value) {
  return codec::from_value<ValidationOutcome>(value);
}

// The enumerator's number is the index, so the labels must stand in the order FindingStatus
// declares its values: number 2 gives "WontFix". A new status needs its label and a larger array
// size here, because operator[] does no range check.
std::string_view finding_status_label(FindingStatus status) {
  static constexpr std::array<std::string_view, 6> labels{"Open",        "Dismissed", "WontFix",
                                                          "TaskCreated", "Shipped",   "Verified"};
  return labels[static_cast<std::size_t>(status)];
}

}  // namespace korvane::records
