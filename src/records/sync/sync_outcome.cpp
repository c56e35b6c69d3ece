// Entry points of the sync outcome record.
#include "records/sync/sync_outcome.h"

namespace korvane::records {

// Finds, reads and converts sync outcomes; the index returned here is also the variant's index, as
// kSyncOutcomeKinds keeps its order, so "pushed" gives 3 and "Pushed" gives none.
std::optional<std::size_t> match_sync_outcome_kind(std::string_view tag) {
  for (std::size_t i = 0; i < kSyncOutcomeKinds.size(); ++i) {
    if (kSyncOutcomeKinds[i] == tag) return i;
  }
  return std::nullopt;
}

// The reference points into the outcome passed in and must not outlive it.
const std::string& sync_outcome_at(const SyncOutcome& outcome) {
  return std::visit([](const auto& v) -> const std::string& { return v.at; }, outcome);
}

std::string serialize_sync_outcome(const SyncOutcome& outcome, codec::Layout layout) {
  return codec::to_json_text(outcome, layout);
}

CodecResult<SyncOutcome> deserialize_sync_outcome(std::string_view text) { return codec::from_text<SyncOutcome>(text); }

}  // namespace korvane::records
