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

// The memory store's own texts, whose file names stand without a folder:
// "Failed to atomically rename entries.jsonl: <error text>" and the same for
// taxonomy.json of the reviews.
std::string entries_rename_error(const std::error_code& error);
std::string taxonomy_rename_error(const std::error_code& error);

// The migration of the older memory files: "Failed to read <name>: <error text>",
// "Failed to back up <name>: <error text>", "Failed to re-emit <path>: <error text>".
std::string legacy_memory_read_error(std::string_view name, const std::error_code& error);
std::string legacy_memory_backup_error(std::string_view name, const std::error_code& error);
std::string memory_reemit_error(std::string_view path, const std::error_code& error);

}  // namespace korvane::messages
