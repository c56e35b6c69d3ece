// The repair of a merged entries.jsonl (saved from JSON objects by the sync
// auto-heal) regenerates the views from what it wrote; objects that are no
// memory entry stay in the file and show in no view.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/memory/memory_entries_save.h"
#include "store/memory/memory_metadata.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

TEST(MemoryViewsRepair, SavingMergedEntriesRegeneratesTheViews) {
  const support::TempFolder root;
  const std::vector<nlohmann::json> entries{
      {{"id", "m1"},
       {"category", "decision"},
       {"summary", "Use pnpm"},
       {"content", "Always."},
       {"importance", 0.7},
       {"sourceTaskId", "t-1"},
       {"createdAt", "c"},
       {"updatedAt", "u"}},
      {{"id", "m2"}, {"summary", "no category"}},
  };
  ASSERT_TRUE(save_memory_entries(root.path(), entries));
  const auto folder = root.path() / ".korvane/memory";
  EXPECT_EQ(support::read_text(folder / "decisions.md"),
            "# Past Decisions\n\n## Decisions\n\n- [m1] **Use pnpm** -- Always. [source: t-1, importance: 0.7]\n\n");
  EXPECT_NE(support::read_text(folder / "entries.jsonl").find(R"({"id":"m2","summary":"no category"})"),
            std::string::npos);
  const auto hashes = load_project_memory_meta(root.path()).last_emit_hashes;
  ASSERT_TRUE(hashes);
  EXPECT_EQ(hashes->size(), 5u);
  EXPECT_EQ(hashes->at("decisions.md"), sha256_hex(support::read_text(folder / "decisions.md")));
}

}  // namespace
}  // namespace korvane::memory
