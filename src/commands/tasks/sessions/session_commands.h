// The session commands of the front end: the chat, stage and build agent
// starts, abort_stage, the run terminal, the session list, and typing into,
// resizing and interjecting into a session.
#pragma once

#include "platform/shell.h"

namespace korvane::commands::tasks {

// Answers start_chat_session ({chatId, resumeSessionId?}), start_stage_agent
// ({taskId, stage, mode?, resumeSessionId?}), start_build_session ({buildId,
// resumeSessionId?}), abort_stage ({sessionId}), start_run_terminal ({taskId,
// command}), suggest_run_command ({taskId}), list_pty_sessions ({}), pty_write
// ({sessionId, data}), pty_resize ({sessionId, cols, rows}), interject_stage
// ({sessionId, message}), replay_run_terminal and replay_agent_terminal ({sessionId}), stage_run_state
// ({taskId, stage}: where the stage's agent run stands, or null); false for other names. The shell calls it on a worker
// thread, so the bodies run here directly.
bool dispatch_session_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply);

}  // namespace korvane::commands::tasks
