// The checkout's sync log: its written form, the 50 newest entries kept in order, damaged
// or linked logs read as empty and replaced whole, and a write that fails leaving the old
// log in place while the recorder goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/text_files.h"
#include "git/sync/sync_log_file.h"
#include "git/sync/sync_outcome_recorder.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;
using records::SyncOutcome;
namespace outcome = records::outcome;

using support::read_text;
using support::write_text;

// All of these share one timestamp, so the number in the message is what tells entries apart and
// shows their order.
SyncOutcome committed(int n) { return outcome::Committed{"save " + std::to_string(n), "2026-01-01T00:00:00Z"}; }

TEST(SyncLogFile, TheFirstOutcomeCreatesTheLogInItsWrittenForm) {
  support::TempFolder repo;
  const fs::path project = repo.path() / ".korvane";
  // The project folder does not exist yet either: reading treats that as an empty log, and the
  // recorder below has to create both folder and file.
  EXPECT_TRUE(read_sync_log(project).empty());
  record_sync_outcome(project, outcome::Pushed{2, "2026-05-01T10:00:00Z"});
  // The exact text is compared, including the two-space indent, the field order and the missing
  // newline at the end, so any change of format shows here.
  EXPECT_EQ(read_text(project / "sync-log.json"),
            "{\n  \"entries\": [\n    {\n      \"kind\": \"pushed\",\n      \"pushedCommits\": 2,\n"
            "      \"at\": \"2026-05-01T10:00:00Z\"\n    }\n  ]\n}");
  ASSERT_TRUE(write_sync_log(project, {}));
  EXPECT_EQ(read_text(project / "sync-log.json"), "{\n  \"entries\": []\n}");
  // Only the log is left in the folder: no temporary file of the writes stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(project), fs::directory_iterator()), 1);
}

TEST(SyncLogFile, FiftyNewestEntriesAreKeptInTheirOrder) {
  support::TempFolder repo;
  std::vector<SyncOutcome> entries;
  // Fifty entries fill the log to its capacity without pushing one out. The next outcome is the
  // first that has to drop something.
  for (int n = 1; n <= 50; ++n) push_sync_log_entry(entries, committed(n));
  ASSERT_TRUE(write_sync_log(repo.path(), entries));
  record_sync_outcome(repo.path(), outcome::AlreadyUpToDate{"2026-01-02T00:00:00Z"});
  const auto kept = read_sync_log(repo.path());
  ASSERT_EQ(kept.size(), kSyncLogCapacity);
  // Entry 51 pushed out "save 1", so index i now holds "save i+2": index 0 is save 2, index 48 is
  // save 50, and index 49 is the new outcome.
  EXPECT_EQ(kept.front(), committed(2));
  EXPECT_EQ(kept[48], committed(50));
  EXPECT_EQ(kept.back(), SyncOutcome(outcome::AlreadyUpToDate{"2026-01-02T00:00:00Z"}));
}

TEST(SyncLogFile, ADamagedLogReadsAsEmptyAndTheNextOutcomeReplacesIt) {
  // A valid entry that the "unknown kind last" row puts before a bad one. The expected empty
  // result shows that one unreadable entry discards the whole log, not just itself.
  const std::string good_entry = R"({"kind":"synced","mergedCommits":1,"at":"2026-01-01T00:00:00Z"})";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"entries\": ["},
      {"no entries", "{\"other\": []}"},
      {"entries twice", "{\"entries\": [], \"entries\": []}"},
      {"an unknown kind last", "{\"entries\": [" + good_entry + ", {\"kind\":\"exploded\",\"at\":\"t\"}]}"},
      {"an entry missing its time", "{\"entries\": [{\"kind\":\"pushed\",\"pushedCommits\":1}]}"},
      {"text after the object", "{\"entries\": []} x"},
      {"not UTF-8", "{\"entries\": [{\"kind\":\"committed\",\"message\":\"\xff\",\"at\":\"t\"}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempFolder repo;
    write_text(repo.path() / "sync-log.json", c.text);
    EXPECT_TRUE(read_sync_log(repo.path()).empty());
    record_sync_outcome(repo.path(), committed(7));
    // Only the new entry is there: nothing is salvaged from the damaged text, which the recorder
    // overwrites.
    EXPECT_EQ(read_sync_log(repo.path()), std::vector<SyncOutcome>{committed(7)});
  }
  // Keys other than the entries are left aside; a leftover temporary file is never read.
  support::TempFolder repo;
  // The log holds one entry and the temporary file none, so a size of 1 shows which of the two was
  // read.
  write_text(repo.path() / "sync-log.json", "{\"note\": 1, \"entries\": [" + good_entry + "]}");
  write_text(repo.path() / "sync-log.json.tmp", "{\"entries\": []}");
  EXPECT_EQ(read_sync_log(repo.path()).size(), 1u);
}

TEST(SyncLogFile, ALinkedLogIsNotReadThrough) {
  support::TempFolder repo;
  const fs::path elsewhere = repo.path() / "elsewhere.json";
  // The link's target is a valid log with one entry, so an empty result can only come from
  // refusing to follow the link.
  ASSERT_TRUE(write_sync_log(repo.path(), {committed(1)}));
  fs::rename(repo.path() / "sync-log.json", elsewhere);
  fs::create_symlink(elsewhere, repo.path() / "sync-log.json");
  EXPECT_TRUE(read_sync_log(repo.path()).empty());
}

TEST(SyncLogFile, AFailedWriteLeavesWhatWasThereAndTheRecorderGoesOn) {
  support::TempFolder repo;
  // A folder where the log should be: the rename over it fails.
  fs::create_directories(repo.path() / "sync-log.json" / "inside");
  // The new text is written to a temporary file first and then renamed into place. A file cannot
  // be renamed over a directory, so the failure comes at that last step, and the message's prefix
  // names it.
  auto written = write_sync_log(repo.path(), {committed(1)});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("failed to rename sync-log: ")) << written.error();
  // The recorder returns nothing to check. The same failure must neither throw out of it nor make
  // it remove what stands in the way.
  record_sync_outcome(repo.path(), committed(2));
  EXPECT_TRUE(fs::is_directory(repo.path() / "sync-log.json" / "inside"));

  // A file where the project folder should be: it cannot be created.
  write_text(repo.path() / "blocked", "");
  written = write_sync_log(repo.path() / "blocked" / ".korvane", {committed(1)});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("failed to create sync-log parent: ")) << written.error();
}

TEST(SyncLogFile, ALogInAFolderWithoutWritePermissionStaysAsItWas) {
  // The permission bits do not stop root, so the write would succeed and the test would fail for
  // no fault of the log code.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a folder without write permission";
  support::TempFolder locked;
  ASSERT_TRUE(write_sync_log(locked.path(), {committed(1)}));
  ::chmod(locked.path().c_str(), 0500);
  // Mode 0500 lets the folder be read and entered, but no file be created in it, so the write
  // already fails at its temporary file. The result is checked only after the mode is restored,
  // because a fatal assertion in between would leave the test with the folder still locked.
  auto written = write_sync_log(locked.path(), {committed(1), committed(2)});
  ::chmod(locked.path().c_str(), 0700);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("failed to write sync-log tmp: ")) << written.error();
  EXPECT_EQ(read_sync_log(locked.path()), std::vector<SyncOutcome>{committed(1)});
}

TEST(SyncLogFile, EveryOutcomeHasItsKindName) {
  // These names also stand as "kind" in stored logs, where an unknown kind makes the whole log
  // read as empty, so changing one affects logs already on disk. The table is written by hand: a
  // new outcome is not covered until it gets a row.
  const struct {
    SyncOutcome outcome;
    const char* name;
  } cases[] = {
      {outcome::Synced{1, "t"}, "synced"},
      {outcome::AlreadyUpToDate{"t"}, "already_up_to_date"},
      {outcome::Conflict{"m", "t", records::ConflictKind::workState}, "conflict"},
      {outcome::Pushed{1, "t"}, "pushed"},
      {outcome::PushFailed{"r", "t"}, "push_failed"},
      {outcome::HookFailed{"pre-commit", "o", "t"}, "hook_failed"},
      {outcome::Committed{"m", "t"}, "committed"},
      {outcome::SaveBlocked{"d", "t"}, "save_blocked"},
      {outcome::SoftFailure{"m", "t"}, "soft_failure"},
      {outcome::Diverged{"main", 1, 2, "t"}, "diverged"},
  };
  for (const auto& c : cases) EXPECT_EQ(sync_outcome_kind_name(c.outcome), c.name);
}

}  // namespace
}  // namespace korvane::sync
