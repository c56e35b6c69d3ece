// The memory of answered proposals.
#include "commands/answers/answered_proposals.h"

#include "store/state/state.h"

namespace korvane::commands {

// Keeps one answer per request id: prunes old entries, looks the id up, and calls the callback
// only on a miss. The mutex stays held throughout, so the callback must not call back in here.
Result<std::string> AnsweredProposals::answer_once(
    std::string_view request_id, const std::function<Result<std::pair<std::string, bool>>()>& answer) {
  std::lock_guard held(mutex_);
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(answered_, [&](const auto& entry) { return now - entry.second.at > kRemembered; });
  if (auto found = answered_.find(request_id); found != answered_.end()) return found->second.reply;
  // A failure returns here with nothing stored, so the id can be submitted again.
  auto [reply, wrote] = KORVANE_TRY(answer());
  if (wrote) answered_.insert_or_assign(std::string(request_id), Answered{now, reply});
  return reply;
}

AnsweredProposals& answered_proposals(state::AppState& state) { return state.kept.get<AnsweredProposals>(); }

}  // namespace korvane::commands
