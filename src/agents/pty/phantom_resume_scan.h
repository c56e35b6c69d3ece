// Watching a resumed agent's output for the agent CLI's answer that the
// conversation it was asked to resume does not exist. The marker may arrive in
// any letter case and split across reads; at most 36 bytes are kept between
// reads, and nothing is scanned after the first match.
#pragma once

#include <string>
#include <string_view>

namespace korvane::pty {

inline constexpr std::string_view kPhantomResumeMarker = "no conversation found with session id";

class PhantomResumeScan {
 public:
  // Looks at one chunk of output; true once the marker has been seen.
  bool feed(std::string_view chunk);
  bool seen() const { return seen_; }

 private:
  std::string window_;
  bool seen_ = false;
};

}  // namespace korvane::pty
