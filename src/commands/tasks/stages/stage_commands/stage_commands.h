// The front-end commands that move a task between stages: update_stage,
// loop_back_to_implementation, approve_stage and request_changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_view/task_view.h"

namespace korvane::stages {

// Each answers the task as load_task reads it afterwards.
Result<records::TaskDetail> update_stage(const platform::AppHandlePtr& app, std::string_view id,
                                         std::string_view stage);
Result<records::TaskDetail> loop_back_to_implementation(const platform::AppHandlePtr& app, std::string_view id,
                                                        std::string_view reason,
                                                        const std::optional<std::string>& detail);
Result<records::TaskDetail> approve_stage(const platform::AppHandlePtr& app, std::string_view id,
                                          std::string_view stage);
Result<records::TaskDetail> request_changes(const platform::AppHandlePtr& app, std::string_view id,
                                            std::string_view feedback);

// Answers the four commands above; false for any other name.
bool dispatch_stage_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                            platform::InvokeReply& reply);

}  // namespace korvane::stages
