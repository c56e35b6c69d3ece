// The shell's setup hook: completes start-up once the event loop is ready.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "crash_reporting/error_reporting.h"
#include "platform/shell.h"

namespace korvane::app {

struct SetupCaptures {
  std::optional<std::string> startup_path;
  std::shared_ptr<crash_reporting::Transaction> startup_transaction;
};

// Never fails: each step reports its own trouble on standard error.
Result<void> setup_application(const platform::AppHandlePtr& app, SetupCaptures captures);

}  // namespace korvane::app
