// Backlog item ids and files, and the item made for a reverted task, on real folders.
#include <functional>

#include <gtest/gtest.h>

#include "pipeline/backlog/backlog_candidates.h"
#include "pipeline/backlog/backlog_from_task.h"
#include "pipeline/backlog/backlog_store.h"
#include "store/state/state.h"

#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::backlog {
namespace {

namespace fs = std::filesystem;
using support::read_text;
using support::write_text;

TEST(BacklogIds, SlugsNumbersAndValidation) {
  const std::pair<const char*, const char*> slugs[] = {
      {"Fix the login form on Safari", "fix-the-login"},
      {"2024 roadmap", "2024-roadmap"},
      {"R&D and QA", "r-d-and"},
      {"\xC3\x84rger", "rger"},
      {"!!!", "item"},
      // Cut to 40 letters as a task slug is, at a hyphen when one is there.
      {"Internationalization accessibility configuration", "internationalization-accessibility"},
      {"sk-ant-0123456789abcdefghijklmnopqrstuvwxyz now", "sk-ant"}};
  for (const auto& [text, slug] : slugs) EXPECT_EQ(backlog_slug(text), slug) << text;
  const std::string token(300, 'q');
  EXPECT_EQ(backlog_slug(token + " pasted"), std::string(40, 'q')) << "one long word is cut at the limit";

  EXPECT_TRUE(validate_backlog_item_id("bli-fix-login-3").has_value());
  // An id written before the cut, with a slug of any length, still reads.
  EXPECT_TRUE(validate_backlog_item_id("bli-" + token + "-7").has_value());
  for (const char* bad : {"bli-42", "BLI-x-1", "bli-x-1a", "bli-x-", "bli-Fix-1"}) {
    EXPECT_EQ(validate_backlog_item_id(bad), Result<void>(fail(std::string("Invalid backlog item ID: ") + bad))) << bad;
  }
  EXPECT_EQ(validate_backlog_item_id(""), Result<void>(fail("Backlog item ID must not be empty")));
}

class BacklogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    root_ = folder_.path();
    backlog_ = root_ / ".korvane/backlog";
    task_ = root_ / ".korvane/tasks/task-login-01";
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(root_));
  }
  void write_task(const std::string& source_id_line, const std::string& body) {
    write_text(task_ / "task.md",
               "---\nkorvane:\n  id: task-login-01\n  status: active\n  stage: scope\n  phase: 0\n"
               "  total_phases: 0\n" +
                   source_id_line + "---\n" + body);
  }

  support::TempFolder folder_;
  fs::path root_, backlog_, task_;
  std::shared_ptr<state::AppState> state_;
};

TEST_F(BacklogFolder, NumbersRunOverTheWholeFolder) {
  EXPECT_EQ(next_backlog_item_number(backlog_), 1u);
  for (const char* name : {"bli-a-3.md", "bli-b-10.md", "notes.md", "bli-c-x.md"}) write_text(backlog_ / name, "");
  EXPECT_EQ(next_backlog_item_number(backlog_), 11u);
  EXPECT_EQ(new_backlog_item_id(backlog_, "Add dark mode now please"), "bli-add-dark-mode-11");
  write_text(backlog_ / ("bli-" + std::string(200, 'z') + "-12.md"), "");
  EXPECT_EQ(new_backlog_item_id(backlog_, std::string(300, 'q')), "bli-" + std::string(40, 'q') + "-13");
}

TEST_F(BacklogFolder, ItemFilesReadBackAsWritten) {
  BacklogItem item;
  item.id = "bli-x-1";
  item.raw_text = "  first line\n\nlast line  ";
  item.title = "X: a title # with marks";
  item.type = "task";
  item.labels = {"ui"};
  item.grooming_status = "pending";
  item.created_at = "2026-01-01T00:00:00Z";
  const std::string text = render_backlog_item(item);
  EXPECT_TRUE(text.starts_with("---\n")) << text;
  EXPECT_TRUE(text.ends_with("---\n\n  first line\n\nlast line  \n")) << text;
  EXPECT_EQ(parse_backlog_item(text), Result<BacklogItem>(item));
  // A byte-order mark and a CRLF opening line are accepted; only line feeds are trimmed.
  auto crlf = parse_backlog_item(
      "\xEF\xBB\xBF---\r\nid: bli-x-1\ntitle: t\ntype: task\ngroomingStatus: pending\n"
      "createdAt: '2026-01-01T00:00:00Z'\n---\n\n\nbody\r\n\n");
  ASSERT_TRUE(crlf.has_value()) << crlf.error();
  EXPECT_EQ(crlf->raw_text, "body\r");
  EXPECT_EQ(parse_backlog_item("---\n---\n"), Result<BacklogItem>(fail("Missing frontmatter close delimiter")));
  EXPECT_EQ(parse_backlog_item("id: x\n"), Result<BacklogItem>(fail("Missing frontmatter open delimiter")));
}

// An item written by a newer version keeps what this one does not know through its
// edits, where it stood among the fields.
TEST_F(BacklogFolder, ANewerVersionsMembersKeepTheirPlacesThroughAnEdit) {
  const auto newer_item = [](const std::string& title) {
    return "---\nid: bli-x-1\nrawText: ''\ntitle: " + title +
           "\nvotes:\n  up: 3\n  down: 1\ntype: task\nlabels: []\ngroomingStatus: pending\n"
           "createdAt: '2026-01-01T00:00:00Z'\nboardColumn: next\n---\n\nbody\n";
  };
  write_text(backlog_ / "bli-x-1.md", newer_item("t"));
  auto updated = update_backlog_item(backlog_, "bli-x-1", [](BacklogItem& item) { item.title = "renamed"; });
  ASSERT_TRUE(updated) << updated.error();
  auto loaded = load_backlog_item(backlog_, "bli-x-1");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->title, "renamed");
  EXPECT_EQ(read_text(backlog_ / "bli-x-1.md"), newer_item("renamed"));
}

TEST_F(BacklogFolder, ACopiedItemFileIsItsOwnItemAndItsWritesStayInIt) {
  BacklogItem original;
  original.id = "bli-a-1";
  original.raw_text = "the original";
  original.title = "Original";
  original.type = "task";
  original.grooming_status = "pending";
  original.created_at = "2026-01-01T00:00:00Z";
  const std::string text = render_backlog_item(original);
  write_text(backlog_ / "bli-a-1.md", text);
  // The builder duplicated the idea by copying its file.
  write_text(backlog_ / "bli-a-7.md", text);
  auto copy = load_backlog_item(backlog_, "bli-a-7");
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(copy->id, "bli-a-7");
  auto changed = update_backlog_item(backlog_, "bli-a-7", [](BacklogItem& item) { item.title = "The copy"; });
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(support::read_text(backlog_ / "bli-a-1.md"), text) << "the original was overwritten";
  EXPECT_EQ(load_backlog_item(backlog_, "bli-a-7")->title, "The copy");
}

BacklogItem pending_item(std::string id, std::string title) {
  BacklogItem item;
  item.id = std::move(id);
  item.title = std::move(title);
  item.type = "task";
  item.grooming_status = "pending";
  item.created_at = "2026-01-01T00:00:00Z";
  return item;
}

// The backlog comes through git from collaborators: a link in it could make a read
// show, and a write replace, a file anywhere the builder can reach.
TEST_F(BacklogFolder, NothingIsReadOrWrittenThroughALink) {
  const BacklogItem outside_item = pending_item("bli-a-1", "Outside");
  const std::string text = render_backlog_item(outside_item);
  const fs::path outside = root_ / "outside";
  write_text(outside / "bli-a-1.md", text);

  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"the item file is a link",
       [&] {
         fs::create_directories(backlog_);
         fs::create_symlink(outside / "bli-a-1.md", backlog_ / "bli-a-1.md");
       }},
      {"the backlog folder is a link",
       [&] {
         fs::create_directories(backlog_.parent_path());
         fs::create_directory_symlink(outside, backlog_);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(backlog_);
    c.plant();
    auto loaded = load_backlog_item(backlog_, "bli-a-1");
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("is a symbolic link"), std::string::npos) << loaded.error();
    EXPECT_FALSE(update_backlog_item(backlog_, "bli-a-1", [](BacklogItem& item) { item.title = "Changed"; }));
    BacklogItem other = outside_item;
    other.title = "Replaced";
    EXPECT_FALSE(store_backlog_item(backlog_, other));
    EXPECT_TRUE(list_backlog_items(backlog_).empty());
    EXPECT_EQ(read_text(outside / "bli-a-1.md"), text) << "the file behind the link changed";
  }
}

TEST_F(BacklogFolder, AReturningTaskGetsANewItemFromItsDocument) {
  write_task("", "\n# Fix the login form\n\n## Story Brief\nUsers cannot log in.\n");
  auto id = synthesize_backlog_item_from_task(*state_, task_, "task-login-01");
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(*id, "bli-fix-the-login-1");
  auto item = load_backlog_item(backlog_, *id);
  ASSERT_TRUE(item.has_value()) << item.error();
  EXPECT_EQ(item->title, "Fix the login form");
  EXPECT_EQ(item->raw_text, "# Fix the login form\n\n## Story Brief\nUsers cannot log in.");
  EXPECT_EQ(item->type, "task");
  EXPECT_EQ(item->grooming_status, "completed");
  EXPECT_EQ(item->groomed_at, item->created_at);
  EXPECT_FALSE(item->promoted_task_id);
}

TEST_F(BacklogFolder, TitlesFallBackToTheIdAndAreCut) {
  write_task("", "\n## Story Brief only\n");
  auto by_id = synthesize_backlog_item_from_task(*state_, task_, "task-login-01");
  ASSERT_TRUE(by_id.has_value()) << by_id.error();
  EXPECT_EQ(*by_id, "bli-task-login-01-1");
  EXPECT_EQ(load_backlog_item(backlog_, *by_id)->title, "task-login-01");

  write_task("", "\n# " + std::string(100, 'x') + "\n");
  auto long_title = synthesize_backlog_item_from_task(*state_, task_, "task-login-01");
  ASSERT_TRUE(long_title.has_value());
  auto item = load_backlog_item(backlog_, *long_title);
  EXPECT_EQ(item->title, std::string(80, 'x'));
  EXPECT_EQ(item->raw_text, "# " + std::string(100, 'x'));
}

TEST_F(BacklogFolder, ThePromotedFromItemIsReopenedWhileItExists) {
  BacklogItem source;
  source.id = "bli-add-login-3";
  source.raw_text = "raw idea";
  source.title = "Add login";
  source.type = "task";
  source.grooming_status = "completed";
  source.created_at = "2026-01-01T00:00:00Z";
  source.promoted_task_id = "task-login-01";
  fs::create_directories(backlog_);
  ASSERT_TRUE(store_backlog_item(backlog_, source).has_value());
  write_task("  source_id: bli-add-login-3\n", "\n# Fix the login form\n");

  auto id = synthesize_backlog_item_from_task(*state_, task_, "task-login-01");
  ASSERT_EQ(id, Result<std::string>("bli-add-login-3"));
  source.promoted_task_id.reset();
  EXPECT_EQ(load_backlog_item(backlog_, "bli-add-login-3"), Result<BacklogItem>(source));
  EXPECT_EQ(std::distance(fs::directory_iterator(backlog_), fs::directory_iterator()), 1);

  fs::remove(backlog_ / "bli-add-login-3.md");
  EXPECT_EQ(synthesize_backlog_item_from_task(*state_, task_, "task-login-01"),
            Result<std::string>("bli-fix-the-login-1"));
}

TEST_F(BacklogFolder, ADocumentWithoutFrontMatterWritesNothing) {
  write_text(task_ / "task.md", "# Just a heading\n");
  auto id = synthesize_backlog_item_from_task(*state_, task_, "task-login-01");
  ASSERT_FALSE(id.has_value());
  EXPECT_FALSE(fs::exists(backlog_));
}

}  // namespace
}  // namespace korvane::backlog
