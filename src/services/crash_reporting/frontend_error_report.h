// An error the front end caught, handed to the installed crash-reporting client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::crash_reporting {

// A "frontend.error" breadcrumb ("<type>: <message>"), then one error event
// whose exception has the error type and message; a given stack
// and component stack travel as the extra data "stack" and "component_stack".
// False (and nothing sent) while no client is installed.
bool report_frontend_error(std::string_view error_type, std::string_view message,
                           const std::optional<std::string>& stack, const std::optional<std::string>& component_stack);

}  // namespace korvane::crash_reporting
