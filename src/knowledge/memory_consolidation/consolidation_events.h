// The consolidation's events for the front end and its diagnostic lines. The
// events go straight to the shell's emitter from the thread that runs the step:
// a start thread or a monitor never waits for the window's thread.
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace korvane::memory_consolidation {

inline constexpr std::string_view kConsolidationLogTarget = "korvane_lib::memory";

void emit_consolidation_started(const platform::AppHandlePtr& app, std::string_view task_id,
                                std::string_view session_id);
void emit_consolidation_finished(const platform::AppHandlePtr& app, std::string_view task_id,
                                 std::string_view session_id);
void emit_consolidation_failed(const platform::AppHandlePtr& app, std::string_view task_id, std::string_view error);

// One "[memory] …" line: information, or a warning for what went wrong.
void consolidation_note(std::string_view line);
void consolidation_warning(std::string_view line);

}  // namespace korvane::memory_consolidation
