// Reading and writing the curator's status record.
#include "records/review/curator_status.h"

// Pairs with the KORVANE_CODEC_EXTERN that closes the header; the functions below only hand the
// record to the codec, so keys and defaults are changed in its Spec.
KORVANE_CODEC_INSTANTIATE(korvane::records::CuratorStatus);

namespace korvane::records {

CodecResult<CuratorStatus> parse_curator_status(std::string_view text) { return codec::from_text<CuratorStatus>(text); }

std::string serialize_curator_status(const CuratorStatus& status) { return codec::to_pretty(status); }

std::string serialize_curator_status_compact(const CuratorStatus& status) { return codec::to_compact(status); }

}  // namespace korvane::records
