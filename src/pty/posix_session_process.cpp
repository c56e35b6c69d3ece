// Stopping a pseudo-terminal's process tree: Ctrl-C first for agents, a kill
// of the whole terminal session after the grace period or at once.
#include "pty/posix_session_process.h"

#include <string>
#include <thread>
#include <utility>

namespace korvane::pty {
namespace {

class PosixSessionProcess final : public SessionProcess {
 public:
  PosixSessionProcess(std::shared_ptr<platform::PosixPty> terminal,
                      std::chrono::milliseconds grace)
      : terminal_(std::move(terminal)), grace_(grace) {}

  // A session refused at the cap or dropped unstopped leaves nothing running.
  ~PosixSessionProcess() override { terminal_->kill_session(); }

  void begin_stop(StopKind kind) override {
    if (kind == StopKind::immediate) {
      terminal_->kill_session();
      return;
    }
    terminal_->interrupt();
    // The kill happens whether or not the program ended meanwhile; a reaped
    // child is never signalled, so its pid cannot be hit after reuse.
    std::thread([terminal = terminal_, grace = grace_] {
      std::this_thread::sleep_for(grace);
      terminal->kill_session();
    }).detach();
  }

  Result<void> kill_for_destroy(std::chrono::milliseconds limit) override {
    terminal_->kill_session();
    auto ended = KORVANE_TRY(terminal_->wait_exit(limit));
    if (!ended)
      return fail("process " + std::to_string(terminal_->pid()) + " still running after " +
                  std::to_string(limit.count()) + " ms");
    return {};
  }

 private:
  std::shared_ptr<platform::PosixPty> terminal_;
  std::chrono::milliseconds grace_;
};

}  // namespace

std::unique_ptr<SessionProcess> posix_session_process(std::shared_ptr<platform::PosixPty> terminal,
                                                      std::chrono::milliseconds grace) {
  return std::make_unique<PosixSessionProcess>(std::move(terminal), grace);
}

}  // namespace korvane::pty
