// The command entry: names it answers, argument errors, and reply forms.
#include "commands/project/dispatch_project.h"

#include <nlohmann/json.hpp>

#include "project_fixture.h"
#include "support/command_call.h"

namespace korvane::commands::project::testing {
namespace {

class DispatchProjectTest : public ProjectTest {
 protected:
  // Dispatches and waits for the reply; none when the name was not taken.
  std::optional<std::pair<bool, std::string>> call(const std::string& name, const std::string& args) {
    auto answer = support::call_command(dispatch_project_command, app_, name, args);
    if (!answer.handled) return std::nullopt;
    return std::pair{answer.ok, answer.json};
  }
};

TEST_F(DispatchProjectTest, AnswersItsCommands) {
  EXPECT_EQ(call("list_tasks", "{}"), std::nullopt);

  auto missing = call("open_project", "{}");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->first);
  EXPECT_NE(missing->second.find("missing required key path"), std::string::npos) << missing->second;

  auto valid = call("validate_repo_path", nlohmann::json({{"path", repo_.string()}}).dump());
  ASSERT_TRUE(valid);
  EXPECT_EQ(*valid, (std::pair<bool, std::string>{true, "true"}));

  auto opened = call("open_project", nlohmann::json({{"path", repo_.string()}}).dump());
  ASSERT_TRUE(opened);
  ASSERT_TRUE(opened->first) << opened->second;
  const auto scan = nlohmann::json::parse(opened->second);
  EXPECT_EQ(scan["path"], repo_.string());
  EXPECT_EQ(scan["hasKorvane"], true);

  auto scanned = call("scan_repo", nlohmann::json({{"path", (root_ / "typo").string()}}).dump());
  ASSERT_TRUE(scanned);
  EXPECT_FALSE(scanned->first);
  EXPECT_EQ(open_root(), repo_);  // the failed scan stored nothing
  const fs::path plain = plain_folder("plain");
  scanned = call("scan_repo", nlohmann::json({{"path", plain.string()}}).dump());
  ASSERT_TRUE(scanned && scanned->first);
  EXPECT_EQ(open_root(), plain);

  auto switched = call("switch_project", nlohmann::json({{"path", (root_ / "nope").string()}}).dump());
  ASSERT_TRUE(switched);
  EXPECT_EQ(*switched,
            (std::pair<bool, std::string>{false, "\"Directory does not exist: " + (root_ / "nope").string() + "\""}));

  // A second window is only started for a real folder (here the test program would be the
  // one started, so only the refusal is exercised).
  auto window = call("open_in_new_window", nlohmann::json({{"path", (root_ / "nope").string()}}).dump());
  ASSERT_TRUE(window);
  EXPECT_EQ(*window,
            (std::pair<bool, std::string>{false, "\"Directory does not exist: " + (root_ / "nope").string() + "\""}));
}

}  // namespace
}  // namespace korvane::commands::project::testing
