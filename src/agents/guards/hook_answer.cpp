// The deny answer of the guards.
#include "agents/guards/hook_answer.h"

#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"

namespace korvane::guards {

std::string hook_deny_response(std::string_view message) {
  nlohmann::ordered_json decision = nlohmann::ordered_json::object();
  decision["hookEventName"] = "PreToolUse";
  decision["permissionDecision"] = "deny";
  // Held as raw bytes; the writer replaces invalid UTF-8, so no message can fail.
  decision["permissionDecisionReason"] = std::string(message);
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["hookSpecificOutput"] = std::move(decision);
  return codec::to_compact_json(answer);
}

void print_deny_answer(std::string_view message) {
  std::string out = hook_deny_response(message);
  out += '\n';
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t wrote = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // nobody reads any more (EPIPE): the answer is lost, the call done
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace korvane::guards
