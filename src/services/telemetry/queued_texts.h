// The analytics queue's events, as their compact texts, oldest first, each under the
// number it was queued with, in one block of bytes of its own and one table of fixed
// size. A build that sends nothing (every development build) or an offline run keeps
// up to kEventQueueBound of them for good; one block each, they lay among the passing
// work of every agent start and end (its task's state.json read whole) and held those
// heaps from being handed back: 3 MB after 600 starts and stops of one task's agent.
// The block is allocated untouched and larger than the allocator's mapping threshold,
// so it is a mapping of its own whose pages count only once events fill them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace korvane::telemetry {

// Room for the texts of a full queue of ordinary events, some hundred bytes each.
inline constexpr std::size_t kQueuedTextBytes = 1024 * 1024;

class QueuedTexts {
 public:
  QueuedTexts(std::size_t count_bound, std::size_t byte_bound = kQueuedTextBytes);

  // Queues the text, dropping the oldest events until it has room; a text larger than
  // the whole block is not queued (false).
  bool push(std::uint64_t sequence, std::string_view text);
  void pop_front();
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::uint64_t front_sequence() const;  // not empty
  std::uint64_t back_sequence() const;   // not empty

  // f(sequence, text) for each event, oldest first; the text lives until the next change.
  template <typename F>
  void for_each(F f) const {
    for (std::size_t i = 0; i < count_; ++i) {
      const Entry& entry = entries_[(first_ + i) % entries_.size()];
      f(entry.sequence, std::string_view(bytes_.get() + entry.offset, entry.length));
    }
  }

 private:
  struct Entry {
    std::uint64_t sequence = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  const Entry& front() const { return entries_[first_]; }
  const Entry& back() const { return entries_[(first_ + count_ - 1) % entries_.size()]; }
  // Where a text of `length` bytes goes now, if it fits among the queued ones, and
  // whether it goes before the oldest one.
  bool room_for(std::size_t length, std::size_t& offset, bool& new_lap) const;

  std::size_t byte_bound_;
  std::unique_ptr<char[]> bytes_;
  std::vector<Entry> entries_;  // a ring of count_bound entries
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  // How many of the newest texts lie before the oldest one, from the block's start: none
  // while the texts lie in order.
  std::size_t lap_ = 0;
};

}  // namespace korvane::telemetry
