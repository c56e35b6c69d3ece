// The grooming entry points that item creation, accepted proposals, the
// re-groom command and a project's opening call. Grooming launches agents,
// which this folder sits below, so the queue behind them is installed from
// above at start-up (backlog_grooming::install_backlog_grooming).
#pragma once

#include <string_view>

#include "platform/shell.h"

namespace korvane::backlog {

struct GroomingEntryPoints {
  void (*enqueue)(const platform::AppHandlePtr& app, std::string_view item_id) = nullptr;
  void (*resume_after_open)(const platform::AppHandlePtr& app) = nullptr;
};

// Replaces the entry points in force; empty ones install none.
void install_grooming_entry_points(GroomingEntryPoints entry_points);

// Queues the item for its grooming agent and lets the queue move, on the
// caller's thread. Without an installed queue nothing happens: the item keeps
// grooming status "pending", which the next opening's resumption picks up.
void enqueue_grooming(const platform::AppHandlePtr& app, std::string_view item_id);

// Rebuilds the queue from the pending items shortly after a project opened;
// open_project gives it a detached thread. Nothing without an installed queue.
void resume_backlog_grooming(const platform::AppHandlePtr& app);

}  // namespace korvane::backlog
