// GTK 3 + WebKitGTK implementation of the desktop shell.
#pragma once

#include <memory>

#include "platform/app_context/app_context.h"
#include "platform/shell.h"

namespace korvane::platform {

// Creates the main window with its webview serving the embedded front end.
// Fails when there is no display or the web runtime cannot start.
Result<std::shared_ptr<ShellApplication>> build_gtk_application(ShellSetup setup, app_context::AppContext context);

}  // namespace korvane::platform
