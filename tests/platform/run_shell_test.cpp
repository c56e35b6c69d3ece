// The run terminal's shell: the builder's $SHELL only when it names an
// executable file by an absolute path, else bash, else sh.
#include "platform/run_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(RunTerminalShell, TakesShellOnlyWhenItIsAnAbsoluteExecutableFile) {
  std::string pattern = (fs::temp_directory_path() / "korvane-shell-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir(pattern);
  const fs::path plain = dir / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  const fs::path runnable = dir / "my-shell";
  std::ofstream(runnable) << "#!/bin/sh\n";
  fs::permissions(runnable, fs::perms::owner_all);
  ASSERT_TRUE(fs::exists("/bin/bash"));
  const ShellProgram fallback{"/bin/bash", {}};

  struct Case {
    std::optional<std::string> shell;
    ShellProgram expected;
  };
  const Case cases[] = {
      {"/bin/sh", {"/bin/sh", {}}},
      {runnable.string(), {runnable.string(), {}}},
      {std::nullopt, fallback},
      {"", fallback},
      {plain.string(), fallback},  // not executable
      {dir.string(), fallback},    // a folder
      {(dir / "missing").string(), fallback},
      {"sh", fallback},  // relative: would be looked up in the worktree
  };
  for (const auto& c : cases) {
    auto chosen = run_terminal_shell_for(c.shell ? std::optional<std::string_view>(*c.shell) : std::nullopt);
    EXPECT_EQ(chosen, c.expected) << (c.shell ? *c.shell : "<unset>");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::platform
