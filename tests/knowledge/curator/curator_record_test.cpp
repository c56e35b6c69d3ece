// The curator status record's reader and writers and the curator's working
// context, on plain files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "knowledge/curator/curator_context.h"
#include "knowledge/curator/curator_launch.h"
#include "records/review/curator_status.h"
#include "reviews/store/curator_status_file.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::curator {
namespace {

namespace fs = std::filesystem;
using records::CuratorStatus;

TEST(CuratorStatusRecord, ReadsLenientlyAndWritesOnlyWhatIsPresent) {
  auto idle = records::parse_curator_status(R"({"status":"idle","summary":{"any":[1]}})");
  ASSERT_TRUE(idle) << idle.error().text();
  EXPECT_EQ(idle->status, "idle");
  EXPECT_FALSE(idle->submission_recorded);
  EXPECT_EQ(records::serialize_curator_status(*idle), "{\n  \"status\": \"idle\",\n  \"submissionRecorded\": false\n}");

  auto nulls = records::parse_curator_status(R"({"status":"running","startedAt":null,"sessionId":"s1"})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->started_at);
  EXPECT_EQ(records::serialize_curator_status_compact(*nulls),
            R"({"status":"running","sessionId":"s1","submissionRecorded":false})");

  auto positional = records::parse_curator_status(R"(["running", null, null, null, "s1"])");
  ASSERT_TRUE(positional) << positional.error().text();
  EXPECT_EQ(positional->session_id, "s1");
  EXPECT_FALSE(positional->source_fingerprint);

  EXPECT_EQ(records::serialize_curator_status_compact(CuratorStatus{}),
            R"({"status":"not_started","submissionRecorded":false})");

  CuratorStatus full{"completed", "a", "b", "c", "d", "e", true, "f", "g"};
  auto back = records::parse_curator_status(records::serialize_curator_status(full));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
}

TEST(CuratorStatusRecord, RefusesWhatIsNotARecord) {
  struct Case {
    std::string text;
    std::string error_start;
  };
  for (const auto& c : std::vector<Case>{
           {"{}", "missing field `status`"},
           {R"({"status":null})", "invalid type: null, expected a string"},
           {R"({"status":"x","submissionRecorded":"true"})", "invalid type: string \"true\", expected a boolean"},
           {R"({"status":"x","status":"y"})", "duplicate field `status`"},
           // Nine with the owning device, which the positional form may leave off as the last three.
           {R"(["running", null, null, null])", "invalid length 4, expected struct CuratorStatus with 9 elements"},
           {"42", "invalid type: integer `42`, expected struct CuratorStatus"},
       }) {
    auto read = records::parse_curator_status(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_TRUE(read.error().text().starts_with(c.error_start)) << c.text << ": " << read.error().text();
  }
}

TEST(CuratorPrompts, TheSystemPromptIsTheRoleTextThenTheDocumentWhenThereIsOne) {
  const fs::path root = "/projects/shop";
  const std::string role = curator_role_text(root);
  EXPECT_TRUE(
      role.starts_with("You are the korvane lens-by-area taxonomy curator. Scan the project at /projects/shop "
                       "and declare"));
  EXPECT_EQ(curator_system_prompt(root, ""), role);
  EXPECT_EQ(curator_system_prompt(root, "# Doc"), role + "\n\n---\n\n# Doc");
  EXPECT_TRUE(curator_initial_prompt().starts_with("## Load Your Working Context First\n\n"));
  EXPECT_TRUE(curator_initial_prompt().ends_with("forces the builder to restart."));
}

class CuratorFiles : public ::testing::Test {
 protected:
  fs::path root() const { return folder_.path(); }
  void file(const std::string& relative, const std::string& text = "x") {
    support::write_text(root() / relative, text);
  }
  support::TempFolder folder_;
};

TEST_F(CuratorFiles, TheContextListsTheProjectFilesFirstAndUpToFortyChildren) {
  file("README.md");
  file("package.json");
  file(".env");
  file("build/out.o");
  for (int i = 0; i < 45; ++i) file("src/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".c");
  fs::create_directories(root() / "src" / "node_modules");
  file("src/.hidden");
  const std::string context = build_curator_context(root());
  EXPECT_TRUE(
      context.starts_with("# Curator Working Context\n\n## Current review map (taxonomy.json)\n\nNo map exists yet"));
  EXPECT_TRUE(context.ends_with("Never write taxonomy.json directly."));
  EXPECT_NE(context.find("\n\n- security\n- performance\n- architecture\n- refactor\n\n"), std::string::npos);
  EXPECT_NE(context.find("## Project profile (.korvane/project.md)\n\n(no project profile found)\n\n"),
            std::string::npos);
  std::string overview = "## Directory overview\n\n- README.md\n- package.json\n- src/\n";
  for (int i = 0; i < 40; ++i) overview += "  - src/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".c\n";
  // node_modules sorts after the files: it is a folder, and with 45 files before it, past the limit.
  overview += "\n## What to do";
  EXPECT_NE(context.find(overview), std::string::npos) << context;
}

TEST_F(CuratorFiles, TheContextShowsAFolderNamedNodeModulesBelowTheTopAndWarnsOfACorruptMap) {
  fs::create_directories(root() / "lib" / "node_modules");
  fs::create_directories(root() / ".korvane" / "reviews");
  file(".korvane/reviews/taxonomy.json", "{nope");
  file(".korvane/project.md", "# Profile\nbody");
  const std::string context = build_curator_context(root());
  EXPECT_NE(context.find("## Directory overview\n\n- lib/\n  - lib/node_modules/\n\n"), std::string::npos) << context;
  EXPECT_NE(context.find("WARNING: the current taxonomy.json is corrupt and cannot be read: taxonomy.json is corrupt"),
            std::string::npos);
  EXPECT_NE(context.find("\nDo NOT try to regenerate it from scratch — a submission will be refused until the file is "
                         "restored from git history.\n\n## Review lens family"),
            std::string::npos);
  EXPECT_NE(context.find("## Project profile (.korvane/project.md)\n\n# Profile\nbody\n\n"), std::string::npos);

  support::TempFolder bare;
  fs::create_directories(bare.path() / "build");
  support::write_text(bare.path() / ".gitignore", "x");
  EXPECT_NE(build_curator_context(bare.path()).find("## Directory overview\n\n(empty repository)\n\n"),
            std::string::npos);
}

TEST_F(CuratorFiles, ASubmissionIsRecordedWhateverTheStatusAndKeepsTheRest) {
  const fs::path korvane = root() / ".korvane";
  ASSERT_TRUE(reviews::record_curator_submission(korvane, "added 2"));
  CuratorStatus recorded = reviews::load_curator_status(korvane);
  EXPECT_EQ(recorded.status, "not_started");
  EXPECT_TRUE(recorded.submission_recorded);
  EXPECT_EQ(recorded.merge_summary, "added 2");

  CuratorStatus completed{"completed", "a", "b", std::nullopt, "s1", "print", false, std::nullopt, "dev"};
  ASSERT_TRUE(reviews::write_curator_status(korvane, completed));
  ASSERT_TRUE(reviews::record_curator_submission(korvane, "added 3"));
  completed.submission_recorded = true;
  completed.merge_summary = "added 3";
  EXPECT_EQ(reviews::load_curator_status(korvane), completed);
}

TEST_F(CuratorFiles, TheStatusFileIsNeverReadOrWrittenThroughALink) {
  const fs::path korvane = root() / ".korvane";
  ASSERT_TRUE(reviews::write_curator_status(korvane, CuratorStatus{"completed"}));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(korvane / "reviews" / "curator")) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file stays behind";

  // A link planted at the file's name: not read, not written through.
  file("outside.txt", "keep me");
  fs::remove(reviews::curator_status_path(korvane));
  fs::create_symlink(root() / "outside.txt", reviews::curator_status_path(korvane));
  EXPECT_EQ(reviews::load_curator_status(korvane), CuratorStatus{}) << "a link is not read";
  auto through_link = reviews::write_curator_status(korvane, CuratorStatus{"running"});
  ASSERT_FALSE(through_link);
  EXPECT_TRUE(through_link.error().starts_with("Failed to write curator status.json: Refused")) << through_link.error();
  EXPECT_EQ(support::read_text(root() / "outside.txt"), "keep me");

  // A linked folder on the way from .korvane refuses the write.
  fs::remove_all(korvane / "reviews");
  fs::create_directories(root() / "elsewhere");
  fs::create_directory_symlink(root() / "elsewhere", korvane / "reviews");
  auto refused = reviews::write_curator_status(korvane, CuratorStatus{"running"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to write curator status.json: Refused")) << refused.error();
  EXPECT_TRUE(fs::is_empty(root() / "elsewhere"));
}

}  // namespace
}  // namespace korvane::curator
