// The paste bytes as a program in a real pseudo-terminal receives them: a raw,
// non-echoing terminal passes every byte on, so the file holds exactly what
// the program read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/pty_posix.h"
#include "agents/pty/posix_pty_input.h"
#include "agents/pty/session_input.h"
#include "support/text_files.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;

// Reads the terminal until `marker` has been seen.
bool wait_for_output(platform::PosixPty& terminal, std::string_view marker) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    auto got = terminal.read_some(std::chrono::milliseconds(100));
    if (!got) return false;
    seen += *got;
    if (seen.find(marker) != std::string::npos) return true;
  }
  return false;
}

TEST(PasteThroughPty, TheProgramReadsExactlyThePasteAndTheReturn) {
  std::string pattern = (fs::temp_directory_path() / "korvane-paste-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir(pattern);
  const fs::path received = dir / "received";
  const std::string expected = "\x1b[200~fix the [201~tests\nplease\x1b[201~\r";

  auto terminal = platform::PosixPty::spawn(
      {.program = "/bin/sh",
       .args = {"-c", "stty raw -echo && printf READY && exec head -c " + std::to_string(expected.size()) + " > '" +
                          received.string() + "'"}});
  ASSERT_TRUE(terminal) << terminal.error();
  std::shared_ptr<platform::PosixPty> shared = std::move(*terminal);
  ASSERT_TRUE(wait_for_output(*shared, "READY"));

  auto input = posix_session_input(shared);
  ASSERT_TRUE(paste_into_pty(*input, "fix the \x1b[201~tests\nplease", std::chrono::milliseconds(50)));
  auto exit_code = shared->wait_exit(std::chrono::seconds(10));
  ASSERT_TRUE(exit_code) << exit_code.error();
  ASSERT_EQ(*exit_code, 0);
  EXPECT_EQ(support::read_text(received), expected);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::pty
