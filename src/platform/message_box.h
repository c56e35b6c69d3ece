// A blocking error message box without owner window.
#pragma once

#include <string>

namespace korvane::platform {

// Shows the box and returns when the builder dismisses it. Without a display
// the caption and text go to standard error instead.
void show_error_message_box(const std::string& caption, const std::string& text);

}  // namespace korvane::platform
