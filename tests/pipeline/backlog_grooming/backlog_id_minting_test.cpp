// New backlog item files are created, never replaced: the exclusive atomic
// create itself, and creators racing a writer that takes the same names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "pipeline/backlog/backlog_store.h"
#include "base/atomic_file.h"
#include "support/text_files.h"

namespace korvane::backlog_grooming::testing {
namespace {

namespace fs = std::filesystem;

class BacklogIdMintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-minting-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern);
    fs::create_directories(folder());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path folder() const { return root_ / ".korvane" / "backlog"; }
  static std::size_t entries_of(const fs::path& where) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(where), fs::directory_iterator()));
  }

  fs::path root_;
};

TEST_F(BacklogIdMintingTest, AnExclusiveCreateLeavesWhatHasTheNameAsItWas) {
  const fs::path taken = folder() / "bli-taken-1.md";
  support::write_text(taken, "first");
  fs::create_symlink(root_ / "nowhere", folder() / "bli-link-2.md");
  for (const fs::path& target : {taken, folder() / "bli-link-2.md"}) {
    SCOPED_TRACE(target.filename().string());
    auto created = try_create_file_atomic(target, "second");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().step, FileStep::rename);
    EXPECT_EQ(created.error().error_number, EEXIST);
  }
  EXPECT_EQ(support::read_text(taken), "first");
  EXPECT_FALSE(fs::exists(root_ / "nowhere")) << "the link was not written through";
  EXPECT_EQ(entries_of(folder()), 2u) << "no temporary file is left";

  ASSERT_TRUE(try_create_file_atomic(folder() / "bli-new-3.md", "fresh"));
  EXPECT_EQ(support::read_text(folder() / "bli-new-3.md"), "fresh");
}

// A writer outside the item store (a sync bringing files in) takes the names
// the store would mint next; whatever the interleaving, no file is replaced and
// every creation lands under a name of its own.
TEST_F(BacklogIdMintingTest, CreatorsRacingAnOutsideWriterNeverReplaceAFile) {
  constexpr int kCreations = 40;
  std::atomic<bool> done{false};
  std::set<std::string> planted;
  std::thread outside([&] {
    for (int number = 1; number <= 2 * kCreations && !done; ++number) {
      const std::string name = "bli-race-idea-" + std::to_string(number) + ".md";
      const int fd = ::open((folder() / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) continue;
      (void)!::write(fd, "planted", 7);
      ::close(fd);
      planted.insert(name);
    }
  });
  std::set<std::string> ids;
  for (int i = 0; i < kCreations; ++i) {
    backlog::BacklogItem item;
    item.raw_text = "Race idea " + std::to_string(i);
    item.title = item.raw_text;
    item.type = "task";
    item.grooming_status = "pending";
    item.created_at = "2026-01-01T00:00:00Z";
    auto id = backlog::create_backlog_item_file(folder(), "Race idea", item, "Failed to write backlog item: ");
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(ids.insert(*id).second) << *id;
    auto stored = backlog::load_backlog_item(folder(), *id);
    ASSERT_TRUE(stored) << *id << ": " << stored.error();
    EXPECT_EQ(stored->raw_text, item.raw_text);
  }
  done = true;
  outside.join();
  for (const std::string& name : planted) {
    EXPECT_EQ(support::read_text(folder() / name), "planted") << name;
    EXPECT_FALSE(ids.contains(name.substr(0, name.size() - 3))) << name;
  }
}

}  // namespace
}  // namespace korvane::backlog_grooming::testing
