// The sign-in terminal: the builder's terminal emulator started in the project
// folder with `claude /login` as its argument vector, and the clear refusals.
#include "agents/cli/login_terminal.h"

#include "cli_fixture.h"

namespace korvane::agent_cli {
namespace {

class LoginTerminal : public CliFixture {
 protected:
  std::filesystem::path record_ = temp_.path() / "terminal-call";

  // A terminal stand-in that records each argument on a line, then its folder.
  void terminal(const std::string& name) {
    // Writes to a side file and renames it at the end, so the record appears under its final name
    // only when complete and a waiting test can't read half of it. One argument per line makes a
    // wrongly split or joined argument visible.
    program(name, "for a in \"$@\"; do echo \"$a\"; done > '" + record_.string() + ".part'; pwd >> '" +
                      record_.string() + ".part'; mv '" + record_.string() + ".part' '" + record_.string() + "'");
  }
};

TEST_F(LoginTerminal, StartsTheChosenTerminalInTheProjectFolder) {
  const auto claude = program("claude", "exit 0");
  // A quote, a semicolon and a command substitution would break or run if the folder were pasted
  // into a shell line. The recorded folder must match it character for character.
  const auto quoted = temp_.path() / "it's; $(rm -rf x)";
  std::filesystem::create_directories(quoted);
  terminal("my-term");
  support::ScopedEnv chosen("TERMINAL", (bin_ / "my-term").string());
  ASSERT_TRUE(open_claude_login_in_terminal(quoted.string()));
  // The terminal runs detached, so the call can return before the script has written anything.
  ASSERT_TRUE(appears(record_));
  EXPECT_EQ(read(record_), "-e\n" + claude.string() + "\n/login\n" + quoted.string() + "\n");
}

TEST_F(LoginTerminal, FallsBackToTheSystemTerminal) {
  terminal("x-terminal-emulator");
  support::ScopedEnv chosen("TERMINAL", "no-such-terminal");
  ASSERT_TRUE(open_claude_login_in_terminal(project_.string()));
  ASSERT_TRUE(appears(record_));
  EXPECT_EQ(read(record_), "-e\nclaude\n/login\n" + project_.string() + "\n");
}

TEST_F(LoginTerminal, RefusalsSayWhy) {
  // No terminal exists yet, so this answer also shows that the empty path is refused before any
  // terminal is looked for.
  EXPECT_EQ(open_claude_login_in_terminal("").error(), "Project path is required to open Terminal at the right cwd.");
  auto none = open_claude_login_in_terminal(project_.string());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "UNSUPPORTED_PLATFORM: no terminal emulator was found (set TERMINAL, or install one that provides "
            "x-terminal-emulator). Run `claude /login` in a terminal in " +
                project_.string() + " to sign in.");
  // With a terminal present the previous refusal no longer applies, leaving the folder that was
  // never created as the only reason to fail.
  terminal("x-terminal-emulator");
  auto missing = open_claude_login_in_terminal((temp_.path() / "gone").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to open a terminal: " + (temp_.path() / "gone").string() + " is not a folder");
}

}  // namespace
}  // namespace korvane::agent_cli
