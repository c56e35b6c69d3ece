// project.json: loading never fails, saving writes the exact pretty form, keeps an
// unreadable file aside before replacing it, skips an unchanged text, and the emit
// hashes of the views land in it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "store/memory/memory_metadata.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// Loads, changes and saves project.json in a temporary folder of its own for each test, then
// compares the text on disk or the record read back. A direct save needs a lock from the caller,
// while update_project_memory_meta takes only the folder and a function that changes the loaded
// record. Loading gives defaults in place of an error, so damage cannot be seen in the loaded
// record; the tests look for copies beside the file instead.
class MemoryMetadataFile : public ::testing::Test {
 protected:
  fs::path file() const { return root_.path() / ".korvane/memory/project.json"; }
  const fs::path& root() const { return root_.path(); }
  std::string text() const { return support::read_text(file()); }
  // Listing a folder that does not exist throws, so this may be called only once something has
  // been written there.
  std::vector<std::string> corrupt_copies() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(file().parent_path())) {
      const std::string name = item.path().filename().string();
      if (name.starts_with("project.json.corrupt-")) names.push_back(name);
    }
    return names;
  }
  // Each call takes the lock anew. Used as an argument, the returned lock is a temporary that
  // lasts to the end of that statement, so the next statement can take it again.
  MemoryLock lock() const { return *lock_memory(root()); }

 private:
  support::TempFolder root_;
};

TEST_F(MemoryMetadataFile, NoFileGivesDefaultsAndASaveWritesTheTwoAlwaysMembers) {
  EXPECT_EQ(load_project_memory_meta(root()), ProjectMemoryMeta{});
  ASSERT_TRUE(save_project_memory_meta(root(), load_project_memory_meta(root()), lock()));
  // Optional members without a value are left out entirely, and the text ends without a line
  // break.
  EXPECT_EQ(text(), "{\n  \"tasks_since_consolidation\": 0,\n  \"consolidation_history\": []\n}");
}

TEST_F(MemoryMetadataFile, EveryMemberRoundTripsInWritingOrder) {
  ProjectMemoryMeta meta;
  meta.tasks_since_consolidation = 3;
  // History items are free JSON, so their keys come out sorted, with entriesArchived before
  // taskId. The record's own members keep a fixed order instead, such as completedAt before
  // backupDir.
  meta.history = {nlohmann::json{{"taskId", "t-1"},
                                 {"timestamp", "2026-01-01T00:00:00+00:00"},
                                 {"entriesCreated", 1},
                                 {"entriesUpdated", 2},
                                 {"entriesArchived", 0}},
                  "free text"};
  meta.injection_log = {1, nlohmann::json{{"b", 1}, {"a", 2}}};
  meta.memory_migration = MemoryMigrationRecord{"2026-01-01T00:00:00Z", 4, "/r/.korvane/memory/.migration-backup/x"};
  meta.usage_sweep_cursor = "2026-01-02T00:00:00Z";
  // An empty list is written as [] and read back as present, unlike a member that was never set.
  meta.consolidation_failures = std::vector<ConsolidationFailure>{};
  meta.last_emit_hashes = codec::Map<std::string>{{"decisions.md", "ab"}};
  // The empty third value means that no earlier hash is known; it is written as null and not left
  // out.
  meta.pending_external_edits = std::vector<PendingExternalEdit>{{"decisions.md", "2026-01-03T00:00:00Z", {}, "cd"}};
  ASSERT_TRUE(save_project_memory_meta(root(), meta, lock()));
  EXPECT_EQ(text(), R"({
  "tasks_since_consolidation": 3,
  "consolidation_history": [
    {
      "entriesArchived": 0,
      "entriesCreated": 1,
      "entriesUpdated": 2,
      "taskId": "t-1",
      "timestamp": "2026-01-01T00:00:00+00:00"
    },
    "free text"
  ],
  "injection_log": [
    1,
    {
      "a": 2,
      "b": 1
    }
  ],
  "memory_migration": {
    "completedAt": "2026-01-01T00:00:00Z",
    "migratedCount": 4,
    "backupDir": "/r/.korvane/memory/.migration-backup/x"
  },
  "usage_sweep_cursor": "2026-01-02T00:00:00Z",
  "consolidation_failures": [],
  "last_emit_hashes": {
    "decisions.md": "ab"
  },
  "pending_external_edits": [
    {
      "file": "decisions.md",
      "detectedAt": "2026-01-03T00:00:00Z",
      "lastKnownHash": null,
      "currentHash": "cd"
    }
  ]
})");
  EXPECT_EQ(load_project_memory_meta(root()), meta);
  ASSERT_TRUE(last_consolidation(meta));
  // The newest history item is plain text, so the last consolidation is found by passing over it
  // to the record before.
  EXPECT_EQ(last_consolidation(meta)->task_id, "t-1");
}

TEST_F(MemoryMetadataFile, UnreadableTextsLoadAsDefaults) {
  // Nothing is half read: the text with a stray x after the closing brace gives 0 tasks, not 1. A
  // negative or fractional count, a repeated key and a byte that is not UTF-8 likewise give the
  // defaults for the whole record.
  const std::vector<std::string> texts{
      "",
      "   \n",
      "{}",
      R"({"tasks_since_consolidation": -1})",
      R"({"tasks_since_consolidation": 2.5})",
      R"({"tasks_since_consolidation": 1, "tasks_since_consolidation": 2})",
      R"({"tasks_since_consolidation": 1} x)",
      "{\"usage_sweep_cursor\": \"\xff\"}",
  };
  for (const auto& content : texts) {
    support::write_text(file(), content);
    EXPECT_EQ(load_project_memory_meta(root()), ProjectMemoryMeta{}) << content;
  }
  support::write_text(file(), R"({"unknown": [1], "consolidation_failures": null, "tasks_since_consolidation": 7})");
  const ProjectMemoryMeta meta = load_project_memory_meta(root());
  // An unknown key and a null for an optional member do not spoil the rest.
  EXPECT_EQ(meta.tasks_since_consolidation, 7u);
  EXPECT_FALSE(meta.consolidation_failures);
  // The record may also be given as an array of its values.
  const auto as_array = parse_project_memory_meta(R"([5, [], [], null, "2026-01-01T00:00:00Z"])");
  // Values are matched by position in the writing order: 5 is the task count, the two lists are
  // history and injection log, null is the migration, and the fifth is the usage cursor.
  ASSERT_TRUE(as_array);
  EXPECT_EQ(as_array->tasks_since_consolidation, 5u);
  EXPECT_EQ(as_array->usage_sweep_cursor, "2026-01-01T00:00:00Z");
}

TEST_F(MemoryMetadataFile, AnUnreadableFileIsKeptAsideBeforeTheFirstSaveOverIt) {
  const std::string broken = R"({"tasks_since_consolidation": 4, "consolidation_history": [1], oops)";
  support::write_text(file(), broken);
  EXPECT_EQ(load_project_memory_meta(root()), ProjectMemoryMeta{});
  // The function starts from defaults, since the broken text could not be read. The 4 in it
  // survives only in the copy.
  ASSERT_TRUE(update_project_memory_meta(root(), [](ProjectMemoryMeta& meta) { meta.tasks_since_consolidation = 1; }));
  const auto copies = corrupt_copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(support::read_text(file().parent_path() / copies[0]), broken);
  EXPECT_EQ(load_project_memory_meta(root()).tasks_since_consolidation, 1u);
  // The file reads now: later saves keep nothing aside, and an empty file is not worth keeping.
  ASSERT_TRUE(update_project_memory_meta(root(), [](ProjectMemoryMeta& meta) { meta.tasks_since_consolidation = 2; }));
  support::write_text(file(), "");
  ASSERT_TRUE(update_project_memory_meta(root(), [](ProjectMemoryMeta& meta) { meta.tasks_since_consolidation = 3; }));
  // Still the one copy from the first save: neither the readable file nor the empty one added
  // another.
  EXPECT_EQ(corrupt_copies().size(), 1u);
}

TEST_F(MemoryMetadataFile, AnUnchangedTextIsNotWrittenAgain) {
  ASSERT_TRUE(update_project_memory_meta(root(), [](ProjectMemoryMeta& meta) { meta.tasks_since_consolidation = 1; }));
  struct stat before {};
  ASSERT_EQ(::stat(file().c_str(), &before), 0);
  // The function runs and sets the value again, but the resulting text is the same, and that is
  // what decides whether a file is written.
  ASSERT_TRUE(update_project_memory_meta(root(), [](ProjectMemoryMeta& meta) { meta.tasks_since_consolidation = 1; }));
  struct stat after {};
  ASSERT_EQ(::stat(file().c_str(), &after), 0);
  // The atomic writer would have put a new file (a new inode) in place.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(MemoryMetadataFile, OlderKeysOfThisProgramAreCarriedOver) {
  support::write_text(file(), R"({"consolidationHistory": [{"taskId": "t"}], "feedbackSweptBytes": 120})");
  ProjectMemoryMeta meta = load_project_memory_meta(root());
  EXPECT_EQ(meta.history.size(), 1u);
  EXPECT_EQ(meta.feedback_swept_bytes(), 120u);
  ASSERT_TRUE(save_project_memory_meta(root(), meta, lock()));
  // The history is read under its older key and written under the current one, while
  // feedbackSweptBytes keeps both its name and its value.
  EXPECT_EQ(text(), R"({
  "tasks_since_consolidation": 0,
  "consolidation_history": [
    {
      "taskId": "t"
    }
  ],
  "feedbackSweptBytes": 120
})");
}

TEST_F(MemoryMetadataFile, FailuresAreAppendedWithFreshIds) {
  ASSERT_TRUE(record_consolidation_failure(root(), "t-1", "spawn failed"));
  // The same task and message again make a second record; failures are not merged.
  ASSERT_TRUE(record_consolidation_failure(root(), "t-1", "spawn failed"));
  const auto failures = load_project_memory_meta(root()).consolidation_failures;
  ASSERT_TRUE(failures);
  ASSERT_EQ(failures->size(), 2u);
  EXPECT_NE((*failures)[0].id, (*failures)[1].id);
  EXPECT_EQ((*failures)[0].id.size(), 26u);
  EXPECT_TRUE((*failures)[0].timestamp.ends_with("Z"));
  EXPECT_FALSE((*failures)[0].retried || (*failures)[0].dismissed);
  // The id differs on each run, so only the first 7 characters are compared, which shows that id
  // is the first member written.
  EXPECT_EQ(codec::to_compact((*failures)[0]).substr(0, 7), R"({"id":")");
}

TEST_F(MemoryMetadataFile, EmitHashesReplaceTheirOwnEntryOnly) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  record_emit_hash(root(), "decisions.md", "one", lock());
  // The text of a view is passed in, not its hash. This call replaces the hash of "one" with that
  // of "two" for decisions.md and adds workflows.md beside it.
  record_emit_hashes(root(), {{"workflows.md", "w"}, {"decisions.md", "two"}}, lock());
  const auto hashes = load_project_memory_meta(root()).last_emit_hashes;
  ASSERT_TRUE(hashes);
  EXPECT_EQ(*hashes, (codec::Map<std::string>{{"decisions.md", sha256_hex("two")}, {"workflows.md", sha256_hex("w")}}));
}

TEST_F(MemoryMetadataFile, AFailedHashSaveLeavesTheFileAsItWas) {
  // A folder in the file's place cannot be replaced by the writer.
  fs::create_directories(file());
  // The call has to return normally although nothing could be saved.
  record_emit_hash(root(), "decisions.md", "one", lock());
  EXPECT_TRUE(fs::is_directory(file()));
}

}  // namespace
}  // namespace korvane::memory
