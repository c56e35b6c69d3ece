// The commands through which the front end reads the review map and the
// curator's status: get_review_taxonomy and get_curator_status.
#pragma once

#include "platform/shell.h"

namespace korvane::commands {

bool dispatch_review_curator_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply);

}  // namespace korvane::commands
