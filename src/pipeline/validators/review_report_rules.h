// The rules the structured review of the review stage must meet before it is
// recorded and rendered: the verdict, a summary that fits under the verdict
// chip, checks and criteria, tiered headline findings, actionable changes and
// long-form findings with a real fix.
#pragma once

#include <string_view>
#include <vector>

#include "records/review/review_payload.h"
#include "pipeline/validators/rule_violation.h"

namespace korvane::validators {

// Reads the verdict, the summary and the six entry lists of the submission;
// the counts, decisions and annotations are not examined.
Violations validate_review_report(const records::ReviewPayload& submission);

// Appends the violations of one long-form list: "code_quality_findings" (fix
// named "suggested_fix") or "security_findings" (fix named "remediation").
void validate_long_form_findings(std::string_view list_name, const std::vector<records::ReviewPayloadFinding>& findings,
                                 Violations& out);

// A fix that only says nothing needs doing.
bool is_no_op_fix(std::string_view fix);

}  // namespace korvane::validators
