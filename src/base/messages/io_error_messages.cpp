// Error texts of failed file writes; the error part is the one shared I/O error rendering.
#include "base/messages/io_error_messages.h"

#include "base/io_error.h"

namespace korvane::messages {

namespace {

// Puts each text together by plain concatenation: fixed lead words, in most cases a file name or
// path, a colon, and what io_error_text gives for the failure. The rename texts go through one
// helper, so they differ only in the name, which the caller passes or the function fixes. An
// overload for an error number and one for an error_code differ only in the io_error_text call
// they make. No state is kept, and no call depends on another.
std::string rename_text(std::string_view file_name, std::string error_text) {
  std::string text = "Failed to atomically rename ";
  text += file_name;
  text += ": ";
  text += error_text;
  return text;
}

// Ends with its colon and blank, so both overloads below append the error text directly.
constexpr std::string_view kPromotionWrite = "Failed to write backlog item after promotion: ";

}  // namespace

std::string atomic_rename_error(std::string_view file_name, int error_number) {
  return rename_text(file_name, io_error_text(error_number));
}

std::string atomic_rename_error(std::string_view file_name, const std::error_code& error) {
  return rename_text(file_name, io_error_text(error));
}

std::string coverage_rename_error(int error_number) {
  return rename_text("coverage.json", io_error_text(error_number));
}

std::string coverage_rename_error(const std::error_code& error) {
  return rename_text("coverage.json", io_error_text(error));
}

std::string backlog_promotion_write_error(int error_number) {
  return std::string(kPromotionWrite) + io_error_text(error_number);
}

std::string backlog_promotion_write_error(const std::error_code& error) {
  return std::string(kPromotionWrite) + io_error_text(error);
}

std::string entries_rename_error(const std::error_code& error) {
  return rename_text("entries.jsonl", io_error_text(error));
}

std::string taxonomy_rename_error(const std::error_code& error) {
  return rename_text("taxonomy.json", io_error_text(error));
}

// The name is copied into a string first, as a literal and a string_view cannot be joined with +.
std::string legacy_memory_read_error(std::string_view name, const std::error_code& error) {
  return "Failed to read " + std::string(name) + ": " + io_error_text(error);
}

std::string legacy_memory_backup_error(std::string_view name, const std::error_code& error) {
  return "Failed to back up " + std::string(name) + ": " + io_error_text(error);
}

std::string memory_reemit_error(std::string_view path, const std::error_code& error) {
  return "Failed to re-emit " + std::string(path) + ": " + io_error_text(error);
}

}  // namespace korvane::messages
