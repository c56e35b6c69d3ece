// Reading and writing review scopes for their callers.
#include "records/review/review_scope.h"

namespace korvane::records {

CodecResult<ReviewScope> deserialize_review_scope(std::string_view text) { return codec::from_text<ReviewScope>(text); }

CodecResult<ReviewScope> deserialize_review_scope_value(const nlohmann::json& value) {
  return codec::from_value<ReviewScope>(value);
}

void serialize_review_scope(std::string& out, const ReviewScope& scope) { out += codec::to_compact(scope); }

}  // namespace korvane::records
