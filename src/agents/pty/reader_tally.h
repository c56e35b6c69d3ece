// The session readers still running in this process. A reader runs on a
// detached thread and reports its session's end through the logging pipeline,
// the front end and the state; the quit, and a test's end, wait here for the
// last one, since a reader still running when the program's statics are torn
// down crashes the process on its way out.
#pragma once

#include <chrono>
#include <cstddef>

namespace korvane::pty {

// Counts one reader from before its thread starts until the ticket is let go
// or destroyed, whichever comes first.
class ReaderTicket {
 public:
  ReaderTicket();
  ReaderTicket(ReaderTicket&& other) noexcept;
  ReaderTicket& operator=(ReaderTicket&&) = delete;
  ReaderTicket(const ReaderTicket&) = delete;
  ReaderTicket& operator=(const ReaderTicket&) = delete;
  ~ReaderTicket();

  // Ends the count now; later calls and the destructor do nothing.
  void let_go();

 private:
  bool held_ = true;
};

std::size_t running_session_readers();

// True once no reader runs; false when one still runs at the limit.
bool wait_for_session_readers(std::chrono::milliseconds limit);

}  // namespace korvane::pty
