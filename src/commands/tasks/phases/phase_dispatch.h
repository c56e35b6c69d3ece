// Entry of the phase, hand-off, architecture and stage-settings commands into
// the command dispatcher.
#pragma once

#include "platform/shell.h"

namespace korvane::commands::tasks {

// Answers approve_phase, request_phase_changes, advance_phase,
// handoff_to_next_stage, record_architecture_decisions,
// reset_architecture_intel, submit_scope_reclassifications,
// set_gate_policies and set_stage_models; false for any other name.
bool dispatch_phase_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                            platform::InvokeReply& reply);

}  // namespace korvane::commands::tasks
