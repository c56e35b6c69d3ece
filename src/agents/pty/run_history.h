// A terminal session's output history (the run terminal's and every agent's):
// the last 262,144 bytes its child wrote, kept in memory so a reloaded front end
// can replay them. The reader thread
// appends every chunk; the replay command copies it out. A ring of fixed
// size, so trimming the front never moves the bytes that stay.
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

 private:
  mutable std::mutex mutex_;
  std::vector<char> ring_;
  std::size_t start_ = 0;  // index of the oldest byte
  std::size_t size_ = 0;
};

}  // namespace korvane::pty
