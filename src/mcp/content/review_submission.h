// The structured review as korvane_submit_review reads it from its arguments:
// lenient entry readers (a missing or mistyped text is empty, an optional one
// absent, a line that is no integer 0), decision texts and change annotations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "records/review/review_payload.h"

namespace korvane::mcp {

// The six entry lists, the two counts (-1 when not given as a JSON integer),
// the decision texts and the change annotations, each trimmed. Verdict,
// summary and revision are left for the caller; never fails.
records::ReviewPayload read_review_entries(const nlohmann::json& arguments);

// The annotations' own checks: "change_annotation_missing_field: …" for an
// entry whose trimmed file or note is empty, "change_annotations_over_cap: …"
// for more than 100.
Result<void> check_change_annotations(const std::vector<records::ReviewPayloadChangeAnnotation>& annotations);

// "APPROVE", "REQUEST CHANGES", or the verdict itself; then ": " and the
// summary's first line, trimmed.
std::string review_change_summary(const std::string& verdict, const std::string& summary);

}  // namespace korvane::mcp
