// The stage review payload's own members, compiled once.
#include "records/review/review_payload.h"

namespace korvane::records {

// Defaults the special members and the comparison out of line, so that this unit alone compiles
// them; being defaulted, they take in a new field of the class without an edit here.
ReviewPayload::ReviewPayload() noexcept = default;
ReviewPayload::ReviewPayload(const ReviewPayload&) = default;
ReviewPayload::ReviewPayload(ReviewPayload&&) noexcept = default;
ReviewPayload& ReviewPayload::operator=(const ReviewPayload&) = default;
ReviewPayload& ReviewPayload::operator=(ReviewPayload&&) noexcept = default;
ReviewPayload::~ReviewPayload() = default;
bool ReviewPayload::operator==(const ReviewPayload&) const = default;

}  // namespace korvane::records
