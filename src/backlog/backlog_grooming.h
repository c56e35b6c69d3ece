// Backlog grooming entry points used at project opening. The grooming queue
// and agent arrive with the backlog subsystem; until then this is a seam.
#pragma once

#include "platform/shell.h"

namespace korvane::backlog {

// Re-queues the items whose grooming was pending or running. Until the
// grooming agent exists it prints "[backlog groomer] resume: grooming is not
// available yet" on standard error and queues nothing.
void resume_backlog_grooming(const platform::AppHandlePtr& app);

}  // namespace korvane::backlog
