// The process's count of running session readers.
#include "agents/pty/reader_tally.h"

#include <condition_variable>
#include <mutex>

namespace korvane::pty {
namespace {

struct Tally {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
};

// Never torn down: the last reader lets go of its ticket while the program may
// already be running its exit handlers.
Tally& tally() {
  static Tally& kept = *new Tally();
  return kept;
}

}  // namespace

ReaderTicket::ReaderTicket() {
  std::lock_guard lock(tally().mutex);
  ++tally().running;
}

ReaderTicket::ReaderTicket(ReaderTicket&& other) noexcept : held_(other.held_) { other.held_ = false; }

ReaderTicket::~ReaderTicket() { let_go(); }

void ReaderTicket::let_go() {
  if (!held_) return;
  held_ = false;
  Tally& counted = tally();
  std::lock_guard lock(counted.mutex);
  --counted.running;
  counted.ended.notify_all();
}

std::size_t running_session_readers() {
  std::lock_guard lock(tally().mutex);
  return tally().running;
}

bool wait_for_session_readers(std::chrono::milliseconds limit) {
  Tally& counted = tally();
  std::unique_lock lock(counted.mutex);
  return counted.ended.wait_for(lock, limit, [&] { return counted.running == 0; });
}

}  // namespace korvane::pty
