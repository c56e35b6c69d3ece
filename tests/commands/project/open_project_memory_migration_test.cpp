// Opening a project whose memory is still in the older markdown files: the
// first open migrates it into entries.jsonl without a warning, a second open
// leaves everything as it is.
#include <filesystem>
#include <string>
#include <vector>

#include "commands/project/open_project.h"
#include "base/logging/log_capture.h"
#include "store/memory/memory_metadata.h"
#include "project_fixture.h"
#include "support/text_files.h"

namespace korvane::commands::project::testing {
namespace {

using OpenProjectMemoryMigrationTest = ProjectTest;

// With the error code passed, a missing backup folder yields an empty list instead of an
// exception, so "no backup" is simply a size of 0.
std::vector<fs::path> backup_folders(const fs::path& memory) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(memory / ".migration-backup", error)) folders.push_back(item.path());
  return folders;
}

TEST_F(OpenProjectMemoryMigrationTest, TheFirstOpenMigratesAndTheSecondDoesNothing) {
  const fs::path memory = repo_ / ".korvane" / "memory";
  // One bullet in the older form, which must become exactly one entry: migrated_count is 1 below.
  support::write_text(memory / "decisions.md", "## Decisions\n- **Use Ninja** -- builds are quick\n");

  // The capture is installed before the open, because the migration's outcome is read from its log
  // messages.
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  auto scan = open_project(app_, *state_, repo_.string());
  ASSERT_TRUE(scan) << scan.error();
  bool migrated = false;
  for (const auto& event : capture->events()) {
    EXPECT_NE(event.message, "Failed to run memory migrator");
    migrated = migrated || event.message == "[memory] initialize_if_needed: legacy .md migrated into entries.jsonl";
  }
  EXPECT_TRUE(migrated);

  ASSERT_EQ(backup_folders(memory).size(), 1u);
  // The entries, the migration record and decisions.md are kept as the first open left them. The
  // markdown is read after the migration, so the comparison does not depend on whether its text
  // was rewritten.
  const std::string entries = support::read_text(memory / "entries.jsonl");
  EXPECT_NE(entries.find("\"summary\":\"Use Ninja\""), std::string::npos) << entries;
  const auto record = memory::load_project_memory_meta(repo_).memory_migration;
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->migrated_count, 1u);
  const std::string view = support::read_text(memory / "decisions.md");

  forget_last_opened_project(*state_);
  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
  // A second migration would show up as another backup folder, a changed record or different file
  // contents; each is compared with its state after the first open.
  EXPECT_EQ(backup_folders(memory).size(), 1u);
  EXPECT_EQ(support::read_text(memory / "entries.jsonl"), entries);
  EXPECT_EQ(support::read_text(memory / "decisions.md"), view);
  EXPECT_EQ(memory::load_project_memory_meta(repo_).memory_migration, record);
}

}  // namespace
}  // namespace korvane::commands::project::testing
