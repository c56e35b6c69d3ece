// What a refused push means, read from git's message.
#pragma once

#include <string_view>

namespace korvane::readiness {

enum class PushRejection { auth_missing, denied, pull_request_required, unknown };

// ASCII lower-cased, first match wins: the pull-request text, then the
// refusals, then the missing credentials; otherwise unknown.
PushRejection classify_push_rejection(std::string_view error_text);

}  // namespace korvane::readiness
