// The run-command guess over package scripts, lock files, Cargo, Makefiles and Python entry points.
#include "knowledge/project_knowledge/run_command.h"

#include <map>

#include "temp_folder.h"

namespace korvane::project_knowledge {
namespace {

using RunCommandTest = TempFolderTest;

TEST_F(RunCommandTest, EvidenceDecidesInItsOwnOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::optional<std::string> expected;
  };
  // Each row differs from its neighbours in the evidence that decides. Script names have a fixed
  // rank, so start wins although serve is written first, and Make targets do too: run on the third
  // line beats dev on the first. npm needs the word run for dev but not for start, while pnpm and
  // yarn take the script name directly. A package.json that is broken or has no known script does
  // not end the search; it passes on to the next kind of evidence.
  const Case cases[] = {
      {"start beats serve, npm without run",
       {{"package.json", R"({"scripts":{"serve":"x","start":"y"}})"}},
       "npm start"},
      {"dev with npm run", {{"package.json", R"({"scripts":{"dev":"v"}})"}}, "npm run dev"},
      {"pnpm lock", {{"package.json", R"({"scripts":{"serve":"x"}})"}, {"pnpm-lock.yaml", ""}}, "pnpm serve"},
      {"pnpm over yarn",
       {{"package.json", R"({"scripts":{"dev":"x"}})"}, {"pnpm-lock.yaml", ""}, {"yarn.lock", ""}},
       "pnpm dev"},
      {"yarn lock", {{"package.json", R"({"scripts":{"start":"x"}})"}, {"yarn.lock", ""}}, "yarn start"},
      {"invalid package.json falls to Cargo", {{"package.json", "{not json"}, {"Cargo.toml", ""}}, "cargo run"},
      {"no known script falls to Makefile",
       {{"package.json", R"({"scripts":{"build":"x"}})"}, {"Makefile", "run:\n"}},
       "make run"},
      {"runner is not run", {{"Makefile", "runner:\n\techo\n"}}, std::nullopt},
      {"target order over line order", {{"Makefile", "dev:\n\tx\nother:\nrun: dep\n"}}, "make run"},
      {"dev before serve", {{"Makefile", "serve:\r\ndev:\r\n"}}, "make dev"},
      {"indented target does not count", {{"Makefile", "  run:\n"}}, std::nullopt},
      {"a Django project", {{"manage.py", ""}, {"requirements.txt", "django\n"}}, "python manage.py runserver"},
      {"an entry script beside a Python manifest", {{"pyproject.toml", ""}, {"app.py", ""}}, "python app.py"},
      {"main before app", {{"requirements.txt", ""}, {"app.py", ""}, {"main.py", ""}}, "python main.py"},
      {"a Python manifest alone guesses nothing", {{"pyproject.toml", ""}, {"src/app.py", ""}}, std::nullopt},
      {"a loose script is no project", {{"main.py", ""}}, std::nullopt},
      {"a Makefile target beats the Python guess",
       {{"pyproject.toml", ""}, {"main.py", ""}, {"Makefile", "run:\n"}},
       "make run"},
      {"nothing", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole folder is rebuilt for each case, because a lock file or manifest left from the one
    // before would change the answer.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    for (const auto& [file, text] : c.files) put(file, text);
    EXPECT_EQ(detect_run_command(root_), c.expected);
  }
}

// The first check has three near misses in place: an extension in capitals, a match one level down
// and a folder with a matching name. Adding one real file then turns the answer to true, which
// shows that the misses did not hide it.
TEST_F(RunCommandTest, ExtensionsAreExactAndOnlyInTheFolderItself) {
  put("App.CSPROJ", "");
  put("sub/Real.csproj", "");
  folder("Tools.sln");  // a folder is not a file
  EXPECT_FALSE(has_file_with_extension(root_, {"csproj", "sln"}));
  put("App.csproj", "");
  EXPECT_TRUE(has_file_with_extension(root_, {"csproj", "sln"}));
  // A folder that does not exist answers false instead of raising an error.
  EXPECT_FALSE(has_file_with_extension(root_ / "missing", {"csproj"}));
}

}  // namespace
}  // namespace korvane::project_knowledge
