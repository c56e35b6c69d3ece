// Error texts of failed file writes.
#include "base/messages/io_error_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace korvane::messages {
namespace {

// Compares each message with a text built from strerror, so the system's wording is not fixed
// here, while the numbers 13 and 28 are. Plain error numbers and std::error_code values have to
// give the same ending. Some functions take the file name as an argument, others have it built in.
TEST(IoErrorMessages, NameTheFileAndTheSystemError) {
  const std::string denied = std::string(std::strerror(EACCES)) + " (os error 13)";
  EXPECT_EQ(atomic_rename_error("reviews.jsonl", EACCES), "Failed to atomically rename reviews.jsonl: " + denied);
  EXPECT_EQ(atomic_rename_error("findings.jsonl", std::make_error_code(std::errc::permission_denied)),
            "Failed to atomically rename findings.jsonl: " + denied);
  // No name is passed here; coverage.json comes from the function itself.
  EXPECT_EQ(coverage_rename_error(EACCES), "Failed to atomically rename coverage.json: " + denied);
  EXPECT_EQ(backlog_promotion_write_error(std::error_code(ENOSPC, std::system_category())),
            "Failed to write backlog item after promotion: " + std::string(std::strerror(ENOSPC)) + " (os error 28)");
}

TEST(IoErrorMessages, MemoryAndMigrationTextsNameTheFileAsGiven) {
  const std::error_code denied_code = std::make_error_code(std::errc::permission_denied);
  const std::string denied = std::string(std::strerror(EACCES)) + " (os error 13)";
  EXPECT_EQ(entries_rename_error(denied_code), "Failed to atomically rename entries.jsonl: " + denied);
  EXPECT_EQ(taxonomy_rename_error(denied_code), "Failed to atomically rename taxonomy.json: " + denied);
  EXPECT_EQ(legacy_memory_read_error("decisions.md", denied_code), "Failed to read decisions.md: " + denied);
  EXPECT_EQ(legacy_memory_backup_error("mistakes.md", denied_code), "Failed to back up mistakes.md: " + denied);
  // The path appears with its folders, not cut down to workflows.md.
  EXPECT_EQ(memory_reemit_error(".korvane/memory/workflows.md", denied_code),
            "Failed to re-emit .korvane/memory/workflows.md: " + denied);
}

}  // namespace
}  // namespace korvane::messages
