// Reading of the stage review payload, built once here for its callers.
#include "records/review/review_payload.h"

namespace korvane::records {

CodecResult<ReviewPayload> read_review_payload(std::string_view text) { return codec::from_text<ReviewPayload>(text); }

}  // namespace korvane::records
