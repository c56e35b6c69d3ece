// Error texts of failed file writes that several stores share.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace korvane::messages {

// "Failed to atomically rename <file name>: <error text>"
std::string atomic_rename_error(std::string_view file_name, int error_number);
std::string atomic_rename_error(std::string_view file_name, const std::error_code& error);

// "Failed to atomically rename coverage.json: <error text>"
std::string coverage_rename_error(int error_number);
std::string coverage_rename_error(const std::error_code& error);

// "Failed to write backlog item after promotion: <error text>"
std::string backlog_promotion_write_error(int error_number);
std::string backlog_promotion_write_error(const std::error_code& error);

}  // namespace korvane::messages
