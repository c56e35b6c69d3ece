// Hand edits of the memory views on a real folder: the first detection takes a
// baseline, a changed view is reported (again and again, one pending record
// each), and both resolutions put view, entries, hashes and records in step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "base/digest/sha256_hex.h"
#include "base/logging/log_capture.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_external_edits.h"
#include "store/memory/memory_lock.h"
#include "store/memory/memory_metadata.h"
#include "store/memory/memory_views.h"
#include "platform/headless/headless_shell.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// Plays both the program and a builder editing by hand in one temporary project. The fixture's
// save() stores entries, views and hashes under the lock, a direct write then changes a view,
// detect() compares it with the last known hash, and resolve_external_edit brings view, entries
// and metadata together again. The order counts: a view edited before any hash is known becomes
// the baseline and is not reported, which is why most tests call seed() first. Entries built here
// differ only in id, category, summary, the content made from it, and the archived flag.
MemoryEntry make_entry(std::string id, std::string category, std::string summary, bool archived = false) {
  MemoryEntry entry;
  entry.id = std::move(id);
  entry.category = std::move(category);
  entry.summary = std::move(summary);
  entry.content = "Content of " + entry.summary + ".";
  entry.importance = 0.6f;
  entry.source_task_id = "task-1";
  entry.created_at = entry.updated_at = "2026-01-02T03:04:05Z";
  entry.archived = archived;
  return entry;
}

class ExternalEdits : public ::testing::Test {
 protected:
  mutable MemoryEntriesCache cache_;
  support::TempFolder temp_;
  // Members are initialised in the order they are declared: root_ needs temp_, and memory_ needs
  // root_, so these lines cannot be reordered.
  fs::path root_ = temp_.path();
  fs::path memory_ = root_ / ".korvane" / "memory";
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>();

  // The store's save: entries.jsonl, the five views and their emit hashes.
  void save(const std::vector<MemoryEntry>& entries) {
    // The lock is passed to the save as an argument and, being a local, lasts until this helper
    // returns. An ASSERT that fails here leaves only the helper; the test body goes on.
    auto held = lock_memory(root_);
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(save_memory_entries(cache_, root_, entries, *held).has_value());
  }
  std::vector<MemoryEntry> entries() {
    auto loaded = load_memory_entry_records(cache_, root_);
    EXPECT_TRUE(loaded.has_value());
    return loaded ? *loaded : std::vector<MemoryEntry>();
  }
  std::vector<PendingExternalEdit> detect() {
    auto found = detect_external_edits(cache_, root_);
    EXPECT_TRUE(found.has_value()) << (found ? "" : found.error());
    return found ? *found : std::vector<PendingExternalEdit>();
  }
  // Hashes the file as it stands at the moment of the call, so the hash of the program's own text
  // must be taken before the view is edited.
  std::string hash_of(const std::string& file) { return *digest::sha256_hex(support::read_text(memory_ / file)); }
  // A missing member and an empty list look the same through this helper; a test that must tell
  // them apart reads the metadata itself.
  std::vector<PendingExternalEdit> stored_pending() {
    return load_project_memory_meta(root_).pending_external_edits.value_or(std::vector<PendingExternalEdit>());
  }

  // 01A is shown in decisions.md and 01B in mistakes.md. 01C is archived: it is kept in
  // entries.jsonl but shown in no view, so its absence from a view says nothing about an edit.
  void seed() {
    save({make_entry("01A", "decision", "Use Ninja"), make_entry("01B", "mistake", "Old mistake"),
          make_entry("01C", "anti-pattern", "Archived anti-pattern", true), make_entry("01D", "pattern", "Pattern")});
  }
};

TEST_F(ExternalEdits, WithoutAMemoryFolderNothingIsReadOrCreated) {
  EXPECT_TRUE(detect().empty());
  EXPECT_FALSE(fs::exists(root_ / ".korvane"));
}

TEST_F(ExternalEdits, TheFirstDetectionTakesEveryViewAsItsBaseline) {
  support::write_text(memory_ / "decisions.md", "# hand written\n");
  support::write_text(memory_ / "workflows.md", "# also\n");
  EXPECT_TRUE(detect().empty());
  const ProjectMemoryMeta meta = load_project_memory_meta(root_);
  ASSERT_TRUE(meta.last_emit_hashes.has_value());
  // Only the two views present are hashed; the missing ones get no entry.
  EXPECT_EQ(meta.last_emit_hashes->size(), 2u);
  EXPECT_EQ(meta.last_emit_hashes->at("decisions.md"), hash_of("decisions.md"));
  // The baseline run stores an empty list, which is not the same as leaving the member out.
  ASSERT_TRUE(meta.pending_external_edits.has_value());
  EXPECT_TRUE(meta.pending_external_edits->empty());
}

TEST_F(ExternalEdits, AHandEditIsReportedUntilResolvedAndReorderedOnReDetection) {
  seed();
  // The save recorded the hashes of what it wrote, so the program's own views do not count as
  // edits.
  EXPECT_TRUE(detect().empty());
  const std::string written_hash = hash_of("decisions.md");
  const std::string mistakes_view = support::read_text(memory_ / "mistakes.md");
  support::write_text(memory_ / "decisions.md", support::read_text(memory_ / "decisions.md") + "- **Mine** -- x\n");
  support::write_text(memory_ / "mistakes.md", "# cleared by hand\n");

  auto first = detect();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].file, "decisions.md");
  EXPECT_EQ(first[0].last_known_hash, written_hash);
  EXPECT_EQ(first[0].current_hash, hash_of("decisions.md"));
  EXPECT_EQ(first[1].file, "mistakes.md");
  EXPECT_EQ(stored_pending(), first);

  // mistakes.md put back as written: no longer reported, its record stays; the
  // re-detected decisions.md has one record, now at the end.
  support::write_text(memory_ / "mistakes.md", mistakes_view);
  auto second = detect();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].file, "decisions.md");
  auto pending = stored_pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].file, "mistakes.md");
  EXPECT_EQ(pending[1].file, "decisions.md");
  // Detection leaves the last known hash alone. Were it moved to the edited text, the next run
  // would find no difference and the unresolved edit would drop out of the report.
  EXPECT_EQ(load_project_memory_meta(root_).last_emit_hashes->at("decisions.md"), written_hash);

  // A view deleted after the program wrote it is passed over silently.
  fs::remove(memory_ / "workflows.md");
  EXPECT_EQ(detect().size(), 1u);
  // The hash of the deleted view stays recorded; the one edit still reported is decisions.md.
  EXPECT_TRUE(load_project_memory_meta(root_).last_emit_hashes->contains("workflows.md"));
}

TEST_F(ExternalEdits, OverwriteRendersTheViewAgainAndLeavesTheEntries) {
  seed();
  const std::string entries_text = support::read_text(memory_ / "entries.jsonl");
  support::write_text(memory_ / "decisions.md", "# scribbled over\n");
  ASSERT_EQ(detect().size(), 1u);

  auto resolved = resolve_external_edit(shell_, cache_, root_, "decisions.md", ExternalEditAction::overwrite);
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  EXPECT_EQ(support::read_text(memory_ / "decisions.md"), render_memory_markdown(entries(), "decisions.md"));
  // Without the new hash, the program's own rewrite would be reported as a hand edit by the
  // detection at the end of this test.
  EXPECT_EQ(load_project_memory_meta(root_).last_emit_hashes->at("decisions.md"), hash_of("decisions.md"));
  EXPECT_TRUE(stored_pending().empty());
  EXPECT_EQ(support::read_text(memory_ / "entries.jsonl"), entries_text);
  // Neither the save nor the detection is given the shell, so the single event can only come from
  // the resolution.
  const auto emits = shell_->emits();
  ASSERT_EQ(emits.size(), 1u);
  EXPECT_EQ(emits[0].event, "memory:entries-changed");
  EXPECT_EQ(emits[0].payload_json, R"({"action":"external-edit-resolved","file":"decisions.md"})");
  EXPECT_TRUE(detect().empty());
}

TEST_F(ExternalEdits, ReloadTakesTheEditIntoTheEntriesItCameFrom) {
  seed();
  // The builder's line has no id: a new entry. Old mistake's line is gone: it is
  // archived, not lost; the archived anti-pattern, never shown, stays as it was.
  support::write_text(memory_ / "mistakes.md",
                      "# Mistakes\n## Mistakes\n"
                      "- **Forgot the lock** -- The sweep ran unlocked. [source: task-7, importance: 0.9]\n");
  ASSERT_EQ(detect().size(), 1u);
  // Taken after the detection, so that any difference in the entries comes from the reload.
  // Indexes 0 to 3 are 01A to 01D.
  const auto before = entries();

  auto resolved = resolve_external_edit(shell_, cache_, root_, "mistakes.md", ExternalEditAction::reload);
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  const auto after = entries();
  // Four entries were there and one line is new: nothing is removed, and the new entry goes to the
  // end, at index 4.
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1].id, "01B");
  EXPECT_TRUE(after[1].archived);
  EXPECT_EQ(after[1].summary, "Old mistake");
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(after[3], before[3]);
  EXPECT_EQ(after[4].category, "mistake");
  EXPECT_EQ(after[4].summary, "Forgot the lock");
  // The full stop before the bracket belongs to the line's form in the view and is not taken into
  // the content.
  EXPECT_EQ(after[4].content, "The sweep ran unlocked");
  EXPECT_EQ(after[4].source_task_id, "task-7");
  EXPECT_EQ(after[4].importance, 0.9f);
  EXPECT_FALSE(after[4].archived);
  // The view is rendered again from the merged entries and not left as the builder typed it.
  EXPECT_EQ(support::read_text(memory_ / "mistakes.md"), render_memory_markdown(after, "mistakes.md"));
  EXPECT_TRUE(stored_pending().empty());
  EXPECT_TRUE(detect().empty());
}

TEST_F(ExternalEdits, RefusalsChangeNothing) {
  seed();
  support::write_text(memory_ / "decisions.md", "# scribbled\n");
  ASSERT_EQ(detect().size(), 1u);
  const std::string entries_text = support::read_text(memory_ / "entries.jsonl");
  const std::string meta_text = support::read_text(memory_ / "project.json");

  // The name must match a view exactly: another case is refused, so is a path that leads back to a
  // real view, and so is entries.jsonl, which is in the folder but is not a view.
  for (const char* name :
       {"notes.md", "Decisions.md", "../memory/decisions.md", "sub/decisions.md", "entries.jsonl", ""}) {
    auto refused = resolve_external_edit(shell_, cache_, root_, name, ExternalEditAction::overwrite);
    ASSERT_FALSE(refused.has_value()) << name;
    EXPECT_EQ(refused.error(), "Unknown memory filename: " + std::string(name));
  }

  fs::remove(memory_ / "decisions.md");
  // A missing view must not be read as an empty one. Reload archives entries whose line is gone,
  // so that would archive 01A instead of failing.
  auto missing = resolve_external_edit(shell_, cache_, root_, "decisions.md", ExternalEditAction::reload);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Failed to read decisions.md for reload: No such file or directory (os error 2)");
  EXPECT_EQ(support::read_text(memory_ / "entries.jsonl"), entries_text);
  EXPECT_EQ(support::read_text(memory_ / "project.json"), meta_text);
  EXPECT_TRUE(shell_->emits().empty());
}

TEST_F(ExternalEdits, AnUnreadableViewIsWarnedAboutAndTheOthersAreStillHashed) {
  seed();
  fs::remove(memory_ / "builder-preferences.md");
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here, so the detection must pass over it without blocking.
  ASSERT_EQ(::mkfifo((memory_ / "builder-preferences.md").c_str(), 0644), 0);
  support::write_text(memory_ / "mistakes.md", "# scribbled\n");

  auto [pipeline, capture] = logging::LogCapture::pipeline();
  // The capture has to be in place on this thread before detect() runs, or the warning would go
  // elsewhere.
  logging::ScopedThreadPipeline scoped(pipeline);
  const auto found = detect();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file, "mistakes.md");
  bool warned = false;
  for (const auto& event : capture->events()) {
    const auto file = event.field("file");
    // Other events may be captured as well; one with both this message and this file name is
    // enough. The field may be absent, so it is tested before it is read.
    warned = warned || (event.message == "[memory] external-edit detect: skipping unreadable file" && file &&
                        *file == "builder-preferences.md");
  }
  EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace korvane::memory
