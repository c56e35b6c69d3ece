// Puts a running agent's output history on disk at a bounded rate: at most
// one write an interval while output comes (never one a chunk), and a last one
// at the session's end, so a restart loses at most the last interval's output.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace korvane::pty {

class RunHistory;

inline constexpr std::chrono::seconds kKeptHistoryInterval{3};

class RunHistoryKeeper {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  RunHistoryKeeper(std::filesystem::path project_root, std::string session_id,
                   std::shared_ptr<const RunHistory> history, std::chrono::steady_clock::duration interval,
                   Clock now = std::chrono::steady_clock::now);

  // After each chunk went into the history: writes it when the interval has passed
  // since the last write (the first chunk always writes, and makes room among the
  // kept files for this session).
  void output_appended();
  // Writes the history whole, flushed to disk; the session prints no more.
  void session_ended();

 private:
  void write(bool last);

  const std::filesystem::path project_root_;
  const std::string session_id_;
  const std::shared_ptr<const RunHistory> history_;
  const std::chrono::steady_clock::duration interval_;
  const Clock now_;
  std::mutex mutex_;
  bool written_ = false;
  std::chrono::steady_clock::time_point last_write_{};
};

}  // namespace korvane::pty
