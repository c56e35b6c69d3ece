// Session input over a POSIX pseudo-terminal's master side.
#include "agents/pty/posix_pty_input.h"

#include <utility>

namespace korvane::pty {
namespace {

// Forwards a session's writes, flushes and resizes unchanged to one pseudo-terminal and hands its
// results straight back to the caller.
class PosixSessionInput final : public SessionInput {
 public:
  explicit PosixSessionInput(std::shared_ptr<platform::PosixPty> terminal) : terminal_(std::move(terminal)) {}
  Result<void> write(std::string_view bytes) override { return terminal_->write(bytes); }
  Result<void> flush() override { return terminal_->flush(); }
  Result<void> resize(std::uint16_t rows, std::uint16_t columns) override { return terminal_->resize(rows, columns); }

 private:
  // Shared ownership keeps the terminal object alive as long as this input exists; it must not be
  // null, since each call dereferences it unchecked.
  std::shared_ptr<platform::PosixPty> terminal_;
};

}  // namespace

std::unique_ptr<SessionInput> posix_session_input(std::shared_ptr<platform::PosixPty> terminal) {
  return std::make_unique<PosixSessionInput>(std::move(terminal));
}

}  // namespace korvane::pty
