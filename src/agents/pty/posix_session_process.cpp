// Stopping a pseudo-terminal's process tree: a request to end first for agents,
// a kill of the whole tree after the grace period or at once.
#include "agents/pty/posix_session_process.h"

#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace korvane::pty {
namespace {

class PosixSessionProcess final : public SessionProcess {
 public:
  PosixSessionProcess(std::shared_ptr<platform::PosixPty> terminal, std::function<void()> grace_over)
      : terminal_(std::move(terminal)), grace_over_(std::move(grace_over)) {}

  // A session refused at the cap or dropped unstopped leaves nothing running.
  ~PosixSessionProcess() override { terminal_->kill_session(); }

  void begin_stop(StopKind kind, std::chrono::milliseconds grace) override {
    if (kind == StopKind::immediate) {
      terminal_->kill_session();
      return;
    }
    terminal_->terminate();
    try {
      std::thread([tree = terminal_->tree(), grace, grace_over = grace_over_] {
        std::this_thread::sleep_for(grace);
        // A leader that has ended (zombie or not) is left to the reader: its
        // survivors die when the session is dropped, and a reaped pid is never hit.
        if (!tree->leader_exited()) tree->kill_tree();
        if (grace_over) grace_over();
      }).detach();
    } catch (const std::system_error&) {
      // Without the thread nobody would escalate: end the tree now.
      terminal_->kill_session();
    }
  }

  Result<void> kill_for_destroy(std::chrono::milliseconds limit) override {
    if (terminal_->tree()->terminate_and_wait(limit)) return {};
    return fail("process " + std::to_string(terminal_->pid()) + " or its tree still running after " +
                std::to_string(limit.count()) + " ms");
  }

 private:
  std::shared_ptr<platform::PosixPty> terminal_;
  std::function<void()> grace_over_;
};

}  // namespace

std::unique_ptr<SessionProcess> posix_session_process(std::shared_ptr<platform::PosixPty> terminal,
                                                      std::function<void()> grace_over) {
  return std::make_unique<PosixSessionProcess>(std::move(terminal), std::move(grace_over));
}

}  // namespace korvane::pty
