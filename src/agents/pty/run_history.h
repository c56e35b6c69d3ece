// A terminal session's output history (the run terminal's and every agent's):
// the last 262,144 bytes its child wrote, kept in memory so a reloaded front end
// can replay them. The reader thread
// appends every chunk; the replay command copies it out. Its room grows with the
// output, up to the limit, and is then a ring of that fixed size, so trimming the
// front never moves the bytes that stay: an agent that says little holds little,
// and so does its ended history that the terminal manager keeps.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::pty {

inline constexpr std::size_t kRunHistoryLimit = 262144;

class RunHistory {
 public:
  explicit RunHistory(std::size_t limit = kRunHistoryLimit);
  RunHistory(const RunHistory&) = delete;
  RunHistory& operator=(const RunHistory&) = delete;

  // Appends the chunk's raw bytes; beyond the limit the oldest bytes go.
  void append(std::string_view chunk);
  // Every byte kept, oldest first.
  std::string contents() const;
  // The bytes its store takes now: at most twice what was written (and 4,096 at
  // least once anything was), never more than the limit.
  std::size_t room() const;

 private:
  mutable std::mutex mutex_;
  std::size_t limit_;
  // Until the limit is reached the bytes lie in order from the first one; from
  // then on it is a ring of `limit_` bytes.
  std::vector<char> ring_;
  std::size_t start_ = 0;  // index of the oldest byte
  std::size_t size_ = 0;
};

}  // namespace korvane::pty
