// The design-system extraction: the background agent that fills
// .korvane/design-system/design-system.md and design-tokens.json, its status in
// design-system/status.json, the monitor that settles the run when the agent's
// session has gone, and the status with its stale-run repair.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/shell.h"
#include "records/extraction/extraction_status.h"

namespace korvane::state {
class AppState;
}

namespace korvane::extraction_runs {

inline constexpr std::string_view kDesignRole = "design-system-extractor";
inline constexpr std::string_view kDesignStage = "design-system-extraction";
inline constexpr std::string_view kDesignAlreadyRunning = "Design system extraction is already running";
inline constexpr std::string_view kDesignNotProduced = "Extraction did not produce output";
inline constexpr std::string_view kDesignInterrupted = "Extraction was interrupted";
inline constexpr std::string_view kDesignDefaultMarker = "> This is a default template.";

std::string design_system_prompt(const std::filesystem::path& root, std::string_view agent_document);
std::string design_initial_prompt();

// True when design-system/design-system.md cannot be read as UTF-8 text (missing,
// unreadable, not UTF-8, or a link on the way) or one of its first three lines
// carries "> This is a default template."; an empty file is not default.
bool design_system_is_default(const std::filesystem::path& korvane);

// The run for the open project. The new session's id. Errors: the open
// project's; "Failed to lock PTY manager: {}"; "Design system extraction is
// already running"; "All agent slots busy ({}/{}). Retry later."; the spawn's;
// the registration's and the monitor's (the agent is then killed and the run
// recorded as failed).
Result<std::string> run_design_extraction(const platform::AppHandlePtr& app, state::AppState& state);

// start_design_extraction: the run, then the throttled analytics event.
Result<records::ExtractionStartResult> start_design_extraction(const platform::AppHandlePtr& app,
                                                               state::AppState& state);

// get_extraction_status, with the stale-run repair (no event).
Result<records::ExtractionStatus> design_extraction_status(state::AppState& state);

void settle_stale_design_status(records::ExtractionStatus& status, const std::filesystem::path& korvane);

}  // namespace korvane::extraction_runs
