// list_reviews and start_review_run. Both can take seconds (the sweep may
// finalise runs and start summarisers; a start pins the checkout with git and
// launches agents), so they run on a shell worker, never on the window's thread.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// Answers a call of one of the two commands; false for any other name.
bool dispatch_review_run_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                 platform::InvokeReply& reply);

}  // namespace korvane::commands
