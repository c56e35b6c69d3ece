// The legacy migration on real folders: migrated once and never again, a file
// that is not UTF-8 migrated once with its own bytes in the backup, a failed
// attempt retried into the same backup folder, nothing written when there is
// nothing to migrate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/text_lines.h"
#include "base/digest/sha256_hex.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_service.h"
#include "store/memory/memory_views.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so no test sees another's folder or cache.
class LegacyMigration : public ::testing::Test {
 protected:
  mutable MemoryEntriesCache cache_;
  support::TempFolder temp_;
  // Members are initialised in the order they are declared: temp_ has to stand above root_, and
  // root_ above memory_, because each path is built from the member before it.
  fs::path root_ = temp_.path();
  fs::path memory_ = root_ / ".korvane" / "memory";

  void write(const std::string& name, const std::string& text) { support::write_text(memory_ / name, text); }
  std::string read(const fs::path& path) { return support::read_text(path); }

  std::vector<fs::path> backup_folders() {
    std::vector<fs::path> folders;
    std::error_code error;
    // With the error_code overload a missing .migration-backup folder gives an empty range instead
    // of an exception, so tests can call this before any migration has run. Directory order is
    // unspecified; the tests index the result only after checking that it holds one folder.
    for (const auto& item : fs::directory_iterator(memory_ / ".migration-backup", error))
      folders.push_back(item.path());
    return folders;
  }

  std::vector<MemoryEntry> entries() {
    auto loaded = load_memory_entry_records(cache_, root_);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed load is recorded
    // here and an empty list goes back to the caller, whose own size check then stops the test.
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : std::vector<MemoryEntry>();
  }
};

TEST_F(LegacyMigration, ALegacyFolderIsMigratedOnceAndASecondOpenDoesNothing) {
  const std::string decisions =
      "# Decisions\n## Decisions\n- **Use CMake** -- with Ninja.\n- **One lock** -- for memory\n";
  const std::string mistakes = "- **Blocking call** -- on the window thread [source: task-3, importance: 0.8]\n";
  write("decisions.md", decisions);
  write("mistakes.md", mistakes);

  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());

  const auto folders = backup_folders();
  ASSERT_EQ(folders.size(), 1u);
  const std::string stamp = folders[0].filename().string();
  // A name such as 20260102T030405Z fits: eight date digits, the T at index 8, six time digits and
  // the Z make 16 characters.
  EXPECT_EQ(stamp.size(), 16u);
  EXPECT_EQ(stamp[8], 'T');
  EXPECT_EQ(read(folders[0] / "decisions.md"), decisions);
  EXPECT_EQ(read(folders[0] / "mistakes.md"), mistakes);
  EXPECT_FALSE(fs::exists(folders[0] / "project-facts.md"));

  const auto migrated = entries();
  ASSERT_EQ(migrated.size(), 3u);
  EXPECT_EQ(migrated[0].summary, "Use CMake");
  // The full stop that ended the bullet is dropped from the stored content.
  EXPECT_EQ(migrated[0].content, "with Ninja");
  EXPECT_EQ(migrated[1].category, "decision");
  EXPECT_EQ(migrated[2].category, "mistake");
  EXPECT_EQ(migrated[2].source_task_id, "task-3");
  EXPECT_EQ(split_lines(read(memory_ / "entries.jsonl")).size(), 4u);  // three lines and the end

  const ProjectMemoryMeta meta = load_project_memory_meta(root_);
  ASSERT_TRUE(meta.memory_migration.has_value());
  EXPECT_EQ(meta.memory_migration->migrated_count, 3u);
  EXPECT_EQ(meta.memory_migration->backup_dir, folders[0].string());
  EXPECT_TRUE(meta.memory_migration->completed_at.ends_with("Z"));
  ASSERT_TRUE(meta.last_emit_hashes.has_value());
  // The migration replaces the legacy text with rendered views, and the hash recorded for a view
  // is that of the text now on disk. Both must come from the same entries, or a later comparison
  // of hash and file would see a change nobody made.
  for (std::string_view view : kMemoryViewFiles) {
    const std::string text = read(memory_ / view);
    EXPECT_EQ(text, render_memory_markdown(migrated, view)) << view;
    EXPECT_EQ(meta.last_emit_hashes->at(std::string(view)), *digest::sha256_hex(text)) << view;
  }

  // A second open, and one after entries.jsonl was lost: the record stops both.
  const std::string entries_text = read(memory_ / "entries.jsonl");
  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  // Parsing gives entries new ids, so a repeated migration would show up here as different text
  // even with the same bullets.
  EXPECT_EQ(read(memory_ / "entries.jsonl"), entries_text);
  fs::remove(memory_ / "entries.jsonl");
  // The first migration turned decisions.md into a rendered view, so the legacy text is put back.
  // The folder now looks as it did before that migration, apart from project.json and the backup.
  write("decisions.md", decisions);
  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  EXPECT_FALSE(fs::exists(memory_ / "entries.jsonl"));
  EXPECT_EQ(backup_folders().size(), 1u);
}

TEST_F(LegacyMigration, AFileThatIsNotUtf8IsMigratedOnceWithItsBytesInTheBackup) {
  // Neither 0xFF nor 0xFE can occur in valid UTF-8. The space after \xfe also ends the hex escape,
  // which would otherwise take in further hex digits.
  const std::string bad = "## Workflows\n- **Release** -- tag \xff\xfe then push\n";
  write("workflows.md", bad);

  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  const auto folders = backup_folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(read(folders[0] / "workflows.md"), bad);
  const auto migrated = entries();
  ASSERT_EQ(migrated.size(), 1u);
  EXPECT_EQ(migrated[0].category, "workflow");
  // Each of the two bad bytes becomes one U+FFFD in the entry, while the backup compared above
  // keeps the raw bytes.
  EXPECT_EQ(migrated[0].content, "tag \uFFFD\uFFFD then push");

  // The bad bytes must not make the file look unmigrated: after four calls in total there is still
  // one backup folder and one entry.
  for (int again = 0; again < 3; ++again) ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  EXPECT_EQ(backup_folders().size(), 1u);
  EXPECT_EQ(entries().size(), 1u);
}

TEST_F(LegacyMigration, AFailedAttemptIsRetriedIntoTheSameBackupFolder) {
  write("project-facts.md", "- **Fact** -- one\n");
  write("builder-preferences.md", "- **Pref** -- two\n");
  // decisions.md a pipe: it cannot be read as a file, so the migration stops there.
  fs::create_directories(memory_);
  ASSERT_EQ(::mkfifo((memory_ / "decisions.md").c_str(), 0644), 0);

  auto failed = initialize_if_needed(cache_, root_);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Failed to read decisions.md: ")) << failed.error();
  auto folders = backup_folders();
  ASSERT_EQ(folders.size(), 1u);
  // These two files are handled before decisions.md, so their copies are already in the backup
  // when the attempt fails.
  EXPECT_TRUE(fs::exists(folders[0] / "project-facts.md"));
  EXPECT_TRUE(fs::exists(folders[0] / "builder-preferences.md"));
  // Without entries.jsonl and without a record in project.json the folder still counts as
  // unmigrated, which is what lets the later call try again.
  EXPECT_FALSE(fs::exists(memory_ / "entries.jsonl"));
  EXPECT_FALSE(load_project_memory_meta(root_).memory_migration.has_value());

  fs::remove(memory_ / "decisions.md");
  write("decisions.md", "- **Decision** -- three\n");
  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  // Comparing the whole list shows two things: the retry added no second folder, and it went on
  // using the one from the failed attempt.
  EXPECT_EQ(backup_folders(), folders);
  EXPECT_EQ(read(folders[0] / "decisions.md"), "- **Decision** -- three\n");
  // One entry comes from each of the three files. The two files read in the failed attempt are
  // read again but not stored twice.
  EXPECT_EQ(entries().size(), 3u);
  EXPECT_EQ(load_project_memory_meta(root_).memory_migration->backup_dir, folders[0].string());
}

TEST_F(LegacyMigration, NothingToMigrateWritesNothing) {
  // No memory folder at all.
  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  // The check must not create folders as a side effect, not even the parent one.
  EXPECT_FALSE(fs::exists(root_ / ".korvane"));

  // Headings and prose only, and an indented bullet: checked again at every call.
  write("decisions.md", "# Decisions\n## Decisions\nNothing decided yet.\n  - **Indented** -- no\n");
  // A bullet has to start in the first column to count as an entry, so this file yields none and
  // the call succeeds without a migration.
  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  EXPECT_FALSE(fs::exists(memory_ / "entries.jsonl"));
  EXPECT_FALSE(fs::exists(memory_ / ".migration-backup"));
  // No record is written for an empty result. A record would stop later calls, and bullets added
  // to the file afterwards would stay unmigrated.
  EXPECT_FALSE(fs::exists(memory_ / "project.json"));

  // An entries.jsonl, even empty, means the memory is current.
  write("entries.jsonl", "");
  write("mistakes.md", "- **Legacy** -- entry\n");
  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  // The bullet in mistakes.md would be migrated on its own; the presence of entries.jsonl decides,
  // not its content.
  EXPECT_EQ(read(memory_ / "entries.jsonl"), "");
  EXPECT_FALSE(fs::exists(memory_ / ".migration-backup"));
}

// The record alone is enough to stop the migration, even with a legacy bullet waiting and neither
// entries.jsonl nor a backup in the memory folder.
TEST_F(LegacyMigration, ARecordedMigrationIsNeverRepeated) {
  write("project.json",
        "{\"memory_migration\": {\"completedAt\": \"2026-01-01T00:00:00Z\", \"migratedCount\": 2, "
        "\"backupDir\": \"/x\"}}");
  write("mistakes.md", "- **Legacy** -- entry\n");
  ASSERT_TRUE(initialize_if_needed(cache_, root_).has_value());
  EXPECT_FALSE(fs::exists(memory_ / "entries.jsonl"));
  EXPECT_FALSE(fs::exists(memory_ / ".migration-backup"));
}

TEST_F(LegacyMigration, CallsAtOnceMigrateOnce) {
  std::string facts;
  for (int at = 0; at < 40; ++at) facts += "- **Fact " + std::to_string(at) + "** -- body\n";
  write("project-facts.md", facts);
  std::vector<std::thread> callers;
  // Each thread writes its own int, and the vector is not resized while they run, so no lock is
  // needed. A vector<bool> would not do, since its elements can share a byte.
  std::vector<int> failures(8, 0);
  // The index is captured by value because the loop goes on changing it; the rest is captured by
  // reference and outlives the threads, which are joined below.
  for (std::size_t at = 0; at < failures.size(); ++at)
    callers.emplace_back([&, at] { failures[at] = initialize_if_needed(cache_, root_).has_value() ? 0 : 1; });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(std::count(failures.begin(), failures.end(), 1), 0);
  EXPECT_EQ(backup_folders().size(), 1u);
  // Eight callers that each migrated the file would leave 320 entries; one migration leaves 40,
  // and the other callers still report success.
  EXPECT_EQ(entries().size(), 40u);
  EXPECT_EQ(load_project_memory_meta(root_).memory_migration->migrated_count, 40u);
}

}  // namespace
}  // namespace korvane::memory
