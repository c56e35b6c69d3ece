// The application's information commands and the agent CLI's presence and
// version checks: greet, get_build_info, get_engine_version, get_changelog,
// check_claude_installed and check_claude_version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace korvane::commands {

inline constexpr std::string_view kApplicationVersion = "1.3.0";
inline constexpr std::string_view kRecommendedClaudeVersion = "2.1.196";

// The ClaudeVersionCheck answer for a version line (none: no CLI), as compact JSON.
std::string claude_version_check_json(const std::optional<std::string>& installed);

bool dispatch_app_info_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                               platform::InvokeReply& reply);

}  // namespace korvane::commands
