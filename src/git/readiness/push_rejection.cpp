// Classifying a refused push by the words git and the hosting side use.
#include "git/readiness/push_rejection.h"

#include <array>
#include <string>

#include "base/ascii_case.h"

namespace korvane::readiness {

PushRejection classify_push_rejection(std::string_view error_text) {
  const std::string text = ascii_lower(error_text);
  auto contains = [&](std::string_view needle) { return text.find(needle) != std::string::npos; };
  if (contains("changes must be made through a pull request")) return PushRejection::pull_request_required;
  for (std::string_view needle : {"denied to", "not allowed to push", "read-only", "protected branch"}) {
    if (contains(needle)) return PushRejection::denied;
  }
  static constexpr std::array<std::string_view, 9> kAuth = {"permission denied (publickey)",
                                                            "could not read username",
                                                            "terminal prompts disabled",
                                                            "authentication failed",
                                                            "invalid credentials",
                                                            "403",
                                                            "401",
                                                            "gh: command not found",
                                                            "command not found"};
  for (std::string_view needle : kAuth) {
    if (contains(needle)) return PushRejection::auth_missing;
  }
  return PushRejection::unknown;
}

}  // namespace korvane::readiness
