// Event-log questions: newest events by type, the recorded pull request, and
// whether a failed merge was already looped back.
#include "store/task_store/task_event_queries.h"

#include <nlohmann/json.hpp>

namespace korvane::release {
namespace {

// The is_string check must come before get_ref, which throws when the stored value is of another
// type. An event that is not an object simply has no type.
bool has_type(const nlohmann::json& event, std::string_view type) {
  if (!event.is_object()) return false;
  auto found = event.find("type");
  return found != event.end() && found->is_string() && found->get_ref<const std::string&>() == type;
}

// The pointer aims into the event itself, so it holds only while the log is neither changed nor
// destroyed. Null stands alike for a missing member, a value that is not text and an event that is
// no object.
const std::string* text_member(const nlohmann::json& event, const char* key) {
  if (!event.is_object()) return nullptr;
  auto found = event.find(key);
  if (found == event.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

}  // namespace

const nlohmann::json* newest_event_of_type(const std::vector<nlohmann::json>& events,
                                           std::initializer_list<std::string_view> types) {
  // Events form the outer loop, so the place in the log decides and the order of `types` has no
  // effect.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    for (std::string_view type : types) {
      if (has_type(*it, type)) return &*it;
    }
  }
  return nullptr;
}

std::optional<std::string> latest_pull_request_url(const records::StateJson& state) {
  const nlohmann::json* opened = newest_event_of_type(state.events, {"pull_request_opened"});
  if (opened == nullptr) return std::nullopt;
  if (const std::string* url = text_member(*opened, "url")) return *url;
  return std::nullopt;
}

std::optional<std::string_view> recorded_pull_request_state(const records::StateJson& state) {
  const nlohmann::json* newest =
      newest_event_of_type(state.events, {"pull_request_opened", "pull_request_merged", "pull_request_closed"});
  if (newest == nullptr) return std::nullopt;
  if (has_type(*newest, "pull_request_opened")) return "opened";
  if (has_type(*newest, "pull_request_merged")) return "merged";
  // Only three types were searched for, so the one left here is "pull_request_closed".
  return "closed";
}

bool pull_request_merge_is_current(const records::StateJson& state) {
  // The loop-back is searched together with the pull-request events so that a later one hides the
  // merge: opened, merged, looped back answers false, while looped back, opened, merged answers
  // true.
  const nlohmann::json* newest = newest_event_of_type(
      state.events, {"pull_request_opened", "pull_request_merged", "pull_request_closed", "stage_looped_back"});
  return newest != nullptr && has_type(*newest, "pull_request_merged");
}

bool merge_failure_loop_back_recorded(const records::StateJson& state) {
  const std::string* failed_at = nullptr;
  // A failure without a text timestamp leaves `failed_at` null, so the search goes on to an older
  // failure.
  for (auto it = state.events.rbegin(); it != state.events.rend() && failed_at == nullptr; ++it) {
    if (has_type(*it, "worktree_merge_conflict") || has_type(*it, "worktree_merge_failed")) {
      failed_at = text_member(*it, "timestamp");
    }
  }
  if (failed_at == nullptr) return false;
  for (const nlohmann::json& event : state.events) {
    if (!has_type(event, "stage_looped_back")) continue;
    const std::string* at = text_member(event, "timestamp");
    // Times are compared as text, which follows time order only while they share one format and
    // offset. An equal time counts as looped back.
    if (at != nullptr && *at >= *failed_at) return true;
  }
  return false;
}

bool scope_mode_is_not_initial(const std::vector<nlohmann::json>& events) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (!has_type(*it, "stage_agent_started")) continue;
    const std::string* stage = text_member(*it, "stage");
    const std::string* mode = text_member(*it, "mode");
    if (stage == nullptr || *stage != "scope" || mode == nullptr) continue;
    if (*mode == "start") return false;
    // Any other mode falls through, and the next older event is asked.
    if (*mode == "autonomous" || *mode == "approve_initial") return true;
  }
  return true;
}

}  // namespace korvane::release
