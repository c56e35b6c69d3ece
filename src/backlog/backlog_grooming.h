// Backlog grooming entry points used at project opening. The grooming queue
// and agent arrive with the backlog subsystem; until then this is a seam.
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace korvane::backlog {

// Re-queues the items whose grooming was pending or running. Until the
// grooming agent exists it prints "[backlog groomer] resume: grooming is not
// available yet" on standard error and queues nothing.
void resume_backlog_grooming(const platform::AppHandlePtr& app);

// Queues a new item for the grooming agent. Until that agent exists it prints
// "[backlog groomer] enqueue {id}: grooming is not available yet" on standard
// error; the item keeps grooming status "pending", which the resumption at the
// next project opening picks up.
void enqueue_grooming(const platform::AppHandlePtr& app, std::string_view item_id);

}  // namespace korvane::backlog
