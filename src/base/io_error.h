// The one rendering of an operating-system I/O error as text.
#pragma once

#include <string>
#include <system_error>

namespace korvane {

// The system's message with the error number after it, e.g. "Permission denied (os error 13)".
std::string io_error_text(int errno_value);

// The same for an error code of the system or generic category; other categories give their message.
std::string io_error_text(const std::error_code& error);

}  // namespace korvane
