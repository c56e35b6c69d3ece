// Proposals the builder answered in the last ten minutes, with the answer each
// got: a second submit of one proposal (a double click, a retried call) gets
// the first answer again and writes no second set of backlog items.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands {

class AnsweredProposals {
 public:
  static constexpr std::chrono::minutes kRemembered{10};

  // The remembered answer of `request_id`, or `answer()`'s, kept when it
  // succeeded and wrote something. One answer runs at a time, so two submits
  // that race both see the first one's outcome.
  Result<std::string> answer_once(std::string_view request_id,
                                  const std::function<Result<std::pair<std::string, bool>>()>& answer);

 private:
  struct Answered {
    std::chrono::steady_clock::time_point at;
    std::string reply;
  };
  std::mutex mutex_;
  std::map<std::string, Answered, std::less<>> answered_;
};

// The state's one memory of answered proposals (request ids are unique per run).
AnsweredProposals& answered_proposals(state::AppState& state);

}  // namespace korvane::commands
