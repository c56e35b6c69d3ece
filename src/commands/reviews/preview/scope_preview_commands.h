// preview_review_scope: what a review scope would cover. The wizard asks on
// every change and each answer runs git (the tag check, the scope's file
// listing), so it runs on a shell worker, never on the window's thread.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

// Answers a call of preview_review_scope; false for any other name.
bool dispatch_review_preview_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply);

}  // namespace korvane::commands
