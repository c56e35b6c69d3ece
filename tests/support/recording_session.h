// Terminal sessions for tests that run nothing: typed bytes are kept, stops do nothing.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "agents/pty/pty_session.h"
#include "agents/pty/session_input.h"

namespace korvane::support {

// Terminal input that keeps what was typed.
class RecordingInput : public pty::SessionInput {
 public:
  explicit RecordingInput(std::shared_ptr<std::string> typed) : typed_(std::move(typed)) {}
  Result<void> write(std::string_view bytes) override {
    typed_->append(bytes);
    return {};
  }
  Result<void> flush() override { return {}; }

 private:
  std::shared_ptr<std::string> typed_;
};

// A session process that is never running anything.
class IdleProcess : public pty::SessionProcess {
 public:
  void begin_stop(pty::StopKind, std::chrono::milliseconds) override {}
  Result<void> kill_for_destroy(std::chrono::milliseconds) override { return {}; }
};

}  // namespace korvane::support
