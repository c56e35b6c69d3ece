// The grooming entry points that item creation, accepted proposals, the
// re-groom command and a project's opening call. Grooming launches agents,
// which this folder sits below, so the queue behind them is a hook of the
// services value the state holds (backlog_grooming::grooming_hooks).
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace korvane::backlog {

// Queues the item for its grooming agent and lets the queue move, on the
// caller's thread. Without a queue in the services nothing happens: the item
// keeps grooming status "pending", which the next opening's resumption picks up.
void enqueue_grooming(const platform::AppHandlePtr& app, std::string_view item_id);

// Rebuilds the queue from the pending items shortly after a project opened;
// open_project gives it a detached thread. Nothing without a queue in the services.
void resume_backlog_grooming(const platform::AppHandlePtr& app);

}  // namespace korvane::backlog
