// The status events of the extraction runs: the status, and the error and the
// agent's session when set, as the page's extraction panels read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace korvane::extraction_runs {

inline constexpr std::string_view kProfileStatusEvent = "korvane:profile-extraction-status-changed";
inline constexpr std::string_view kOpsRulesStatusEvent = "korvane:ops-rules-extraction-status-changed";
inline constexpr std::string_view kDesignStatusEvent = "korvane:extraction-status-changed";

// A failed send is dropped without a word.
void emit_extraction_status(const platform::AppHandlePtr& app, std::string_view event, std::string_view status,
                            const std::optional<std::string>& error, const std::optional<std::string>& session_id);

}  // namespace korvane::extraction_runs
