// The review stage's document, rendered by the program from the structured
// review: verdict, summary, checks table, criteria, long-form findings by
// category, decisions, headline findings and required changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/review/review_payload.h"

namespace korvane::mcp {

// The body without the files-reviewed line and the decisions block.
std::string render_review_markdown(const records::ReviewPayload& review);

// The stored document: the body with the files-reviewed line (when a count is
// given; a negative count is not given) and the decisions block (when a
// decision is non-blank), each in its place in the block order.
std::string finalize_review_document(const records::ReviewPayload& review, std::int64_t files_reviewed_count,
                                     std::int64_t phases_reviewed_count, const std::vector<std::string>& decisions);

}  // namespace korvane::mcp
