// The context gauge's reading side: one status-line report file turned into a
// reading of its session's owner, and the scan of the context folder at each
// project opening.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agents/sessions/context_events.h"
#include "platform/shell.h"
#include "store/state/context_records.h"

namespace korvane::state {
class AppState;
}

namespace korvane::agent_sessions {

// The reading a report's text gives, owner texts left empty; none when the
// text is not a JSON object with a non-empty string "session_id". `now_text`
// stands in for a missing "timestamp". `cwd` receives the report's working
// folder when it has a non-empty one.
std::optional<context_gauge::ContextReading> reading_from_report(std::string_view text, std::string_view now_text,
                                                                 std::optional<std::string>* cwd = nullptr);

// Reads one report file: attributes it to the owner registered for its session
// (or, failing that, for its working folder, which then binds the session and
// emits "context:session"), stores it as the session's latest reading and
// emits "context:reading". Events go straight to the shell's emitter after
// every lock is released; a null handle emits nothing.
context_gauge::IngestOutcome ingest_context_reading(state::AppState& state, const platform::AppHandlePtr& app,
                                                    const std::filesystem::path& file);

// The same through the handle's application state; unreadable without one.
context_gauge::IngestOutcome ingest_context_reading(const platform::AppHandlePtr& app,
                                                    const std::filesystem::path& file);

using ContextIngest = std::function<context_gauge::IngestOutcome(const std::filesystem::path& file)>;

// A report nobody owns is deleted at the scan only once it is this old: a
// second window shares the per-user folder, and its live sessions' files must
// survive this window's opening of a project.
inline constexpr std::chrono::hours kOrphanReportAge{24};

// Ingests every "*.json" file directly in the folder and deletes the ones no
// owner is known for that were last written more than kOrphanReportAge before
// `now`. Unreadable files stay; a folder that cannot be listed is left alone.
void scan_context_drop_dir(const std::filesystem::path& folder, const ContextIngest& ingest,
                           std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace korvane::agent_sessions
