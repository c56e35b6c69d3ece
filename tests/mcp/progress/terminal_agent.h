// The stand-in agent CLI (tests/tools/fake-claude) in a real pseudo-terminal,
// registered in the terminal manager as a session of a task and stage, so tools
// that look for a task's agent find it. Every byte it reads from its terminal
// lands in a file; its tree is killed when the helper goes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/pty_posix.h"
#include "agents/pty/posix_pty_input.h"
#include "agents/pty/posix_session_process.h"
#include "agents/pty/pty_session.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/session_processes.h"
#include "support/text_files.h"

namespace korvane::mcp::testing {

class TerminalAgent {
 public:
  // Started and ready to read once this returns; null (with a test failure) otherwise.
  static std::unique_ptr<TerminalAgent> start(state::AppState& state, const std::string& session_id,
                                              const std::string& task_id, const std::string& stage,
                                              const std::filesystem::path& input_file) {
    const auto program = std::filesystem::path(support::source_dir()) / "tests" / "tools" / "fake-claude";
    auto terminal = platform::PosixPty::spawn(
        {.program = program.string(),
         .env_set = {{"FAKE_CLAUDE_INPUT", input_file.string()}, {"FAKE_CLAUDE_STEPS", R"([{"waitForever": true}])"}}});
    EXPECT_TRUE(terminal) << terminal.error();
    if (!terminal) return nullptr;
    std::unique_ptr<TerminalAgent> agent(new TerminalAgent(std::move(*terminal), input_file));
    EXPECT_TRUE(agent->wait_for_output("fake-claude reading input"));
    agent->session_ =
        std::make_shared<pty::PtySession>(session_id, task_id, stage, pty::posix_session_process(agent->terminal_),
                                          pty::posix_session_input(agent->terminal_));
    EXPECT_TRUE(state.pty_manager.lock()->insert_session_with_limit(agent->session_));
    return agent;
  }

  ~TerminalAgent() {
    if (session_) (void)pty::kill_session_tree(*session_, std::chrono::seconds(5));
    terminal_->kill_session();
  }

  const std::shared_ptr<pty::PtySession>& session() const { return session_; }

  // What the agent has read so far, once it has at least `size` bytes (or after the wait gave up).
  std::string input(std::size_t size) const {
    support::eventually([&] { return support::read_text(input_file_).size() >= size; });
    return support::read_text(input_file_);
  }

 private:
  TerminalAgent(std::unique_ptr<platform::PosixPty> terminal, std::filesystem::path input_file)
      : terminal_(std::move(terminal)), input_file_(std::move(input_file)) {}

  bool wait_for_output(std::string_view marker) {
    std::string seen;
    return support::eventually([&] {
      auto got = terminal_->read_some(std::chrono::milliseconds(100));
      if (got) seen += *got;
      return seen.find(marker) != std::string::npos;
    });
  }

  std::shared_ptr<platform::PosixPty> terminal_;
  std::filesystem::path input_file_;
  std::shared_ptr<pty::PtySession> session_;
};

}  // namespace korvane::mcp::testing
