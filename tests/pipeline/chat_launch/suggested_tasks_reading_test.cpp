// Taking in the suggester's proposals file, and the event payloads it leads to.
#include "pipeline/chat_launch/suggested_tasks_reading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "pipeline/chat_launch/task_suggestions_event.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::chat_launch {
namespace {

namespace fs = std::filesystem;
using records::SuggestedTaskSpec;

TEST(PathInKorvaneDir, OnlyAFirstRealComponentNamedExactlySoCounts) {
  // The path is split at both kinds of slash, and components that are empty or "." once trimmed
  // are skipped. So " . / .korvane /x" counts, while "./" has no real component left. The first
  // real one must match whole and in case, which rules out ".korvane-worktrees/b1" and
  // ".Korvane/x".
  const std::vector<std::pair<std::string, bool>> cases = {
      {".korvane", true},
      {".korvane/config.yaml", true},
      {"./.korvane/tasks", true},
      {" . / .korvane /x", true},
      {"//.korvane", true},
      {".korvane\\memory", true},
      {"src/.korvane", false},
      {".korvane-worktrees/b1", false},
      {".Korvane/x", false},
      {"", false},
      {"./", false},
      {"src/server.cpp", false},
  };
  for (const auto& [path, inside] : cases) EXPECT_EQ(path_in_korvane_dir(path), inside) << "'" << path << "'";
}

class ReadSuggestedTasks : public ::testing::Test {
 protected:
  fs::path korvane_dir() const { return folder_.path() / ".korvane"; }
  fs::path file() const { return suggested_tasks_file(korvane_dir()); }
  // Writes the file anew on each call, because reading removes it.
  std::vector<SuggestedTaskSpec> read(const std::string& text) {
    support::write_text(file(), text);
    return read_suggested_tasks(korvane_dir());
  }
  support::TempFolder folder_;
};

TEST_F(ReadSuggestedTasks, CleansInFileOrderAndKeepsThree) {
  // The limit of three applies after unusable entries are dropped. "Two" goes for its area inside
  // .korvane and the fourth entry for its blank title, so "Four" still fits and only "Five" is cut
  // off. Cutting the raw list at three would lose "Four".
  const auto five = read(R"([
    {"title": "One", "brief": "b1"},
    {"title": "Two", "brief": "b2", "area": ".korvane/config.yaml"},
    {"title": "Three", "brief": "b3", "type": "feature"},
    {"title": "  ", "brief": "blank title"},
    {"title": "Four", "brief": "b4", "type": " bug ", "area": " src/a.cpp "},
    {"title": "Five", "brief": "b5"}
  ])");
  EXPECT_EQ(five, (std::vector<SuggestedTaskSpec>{{"One", "b1", "task", std::nullopt},
                                                  {"Three", "b3", "feature", std::nullopt},
                                                  {"Four", "b4", "bug", "src/a.cpp"}}));
  EXPECT_FALSE(fs::exists(file()));

  // The list may also come inside an object under "tasks", and a null type falls back to "task"
  // just as a missing one does.
  const auto wrapped = read(R"({"tasks": [{"title": "One", "brief": "b1", "type": null}]})");
  EXPECT_EQ(wrapped, (std::vector<SuggestedTaskSpec>{{"One", "b1", "task", std::nullopt}}));
}

TEST_F(ReadSuggestedTasks, AFileThatWasReadIsRemovedWhateverItHeld) {
  // In turn: no usable entry, malformed JSON, an object without "tasks", and a byte that is not
  // valid UTF-8. The last is no raw string because \xff must be an escape.
  const std::vector<std::string> texts = {R"([{"title": " ", "brief": "b"}])", "{not json", R"({"items": []})",
                                          "[{\"title\": \"\xff\"}]"};
  for (const auto& text : texts) {
    EXPECT_TRUE(read(text).empty()) << text;
    EXPECT_FALSE(fs::exists(file())) << text;
  }
  // No file: nothing, and nothing made.
  EXPECT_TRUE(read_suggested_tasks(korvane_dir()).empty());
  EXPECT_FALSE(fs::exists(file()));
}

TEST(TaskSuggestionsPayload, TheThreeStatesAsSent) {
  EXPECT_EQ(task_suggestions_payload("running", {}, std::nullopt), R"({"status":"running"})");
  // The text is compared exactly, so key order matters. An empty brief is still sent, but an
  // absent area leaves its key out.
  EXPECT_EQ(
      task_suggestions_payload(
          "completed", {{"Fix \"it\"", "a\nb", "bug", "src/é.cpp"}, {"Two", "", "task", std::nullopt}}, std::nullopt),
      R"({"status":"completed","proposals":[{"title":"Fix \"it\"","brief":"a\nb","type":"bug","area":"src/é.cpp"},)"
      R"({"title":"Two","brief":"","type":"task"}]})");
  EXPECT_EQ(task_suggestions_payload("failed", {}, std::string("No task suggestions were produced")),
            R"({"status":"failed","error":"No task suggestions were produced"})");
}

}  // namespace
}  // namespace korvane::chat_launch
