// Reading and writing review runs and their value sets for their callers.
#include "records/review/review.h"

#include <algorithm>

namespace korvane::records {

// Tests lens names against the fixed family and passes review runs and their value sets through
// the codec. Reading a Review does not call is_review_lens, so a caller that admits just the
// family's names has to ask it. The match is exact: "security" passes, "Security" and an empty
// name do not.
bool is_review_lens(std::string_view name) {
  return std::find(kReviewLenses.begin(), kReviewLenses.end(), name) != kReviewLenses.end();
}

CodecResult<Review> read_review(std::string_view text) { return codec::from_text<Review>(text); }

void serialize_review(std::string& out, const Review& review) { out += codec::to_compact(review); }

CodecResult<ReviewRunStatus> deserialize_review_run_status(std::string_view text) {
  return codec::from_text<ReviewRunStatus>(text);
}

CodecResult<ReviewRunStatus> deserialize_review_run_status_value(const nlohmann::json& value) {
  return codec::from_value<ReviewRunStatus>(value);
}

CodecResult<ReviewTrigger> deserialize_review_trigger(std::string_view text) {
  return codec::from_text<ReviewTrigger>(text);
}

CodecResult<ReviewTrigger> deserialize_review_trigger_value(const nlohmann::json& value) {
  return codec::from_value<ReviewTrigger>(value);
}

}  // namespace korvane::records
