// The queue's ring of texts: each text lies whole in the block, the next one after it,
// or from the block's start when the rest of the block is too short for it.
#include "services/telemetry/queued_texts.h"

#include <algorithm>

namespace korvane::telemetry {

// Default-initialised: no byte is touched until a text is written there.
QueuedTexts::QueuedTexts(std::size_t count_bound, std::size_t byte_bound)
    : byte_bound_(byte_bound), bytes_(new char[byte_bound]), entries_(std::max<std::size_t>(count_bound, 1)) {}

bool QueuedTexts::room_for(std::size_t length, std::size_t& offset, bool& new_lap) const {
  new_lap = false;
  if (count_ == 0) {
    offset = 0;
    return true;
  }
  const std::size_t head = front().offset;
  const std::size_t tail = back().offset + back().length;
  if (lap_ == 0) {
    // The queued texts lie in [head, tail): room after them, else before them.
    if (byte_bound_ - tail >= length) {
      offset = tail;
      return true;
    }
    offset = 0;
    new_lap = true;
    return head >= length;
  }
  // The newest texts lie in [0, tail), the oldest from head on.
  offset = tail;
  return head - tail >= length;
}

bool QueuedTexts::push(std::uint64_t sequence, std::string_view text) {
  if (text.size() > byte_bound_) return false;
  if (count_ == entries_.size()) pop_front();
  std::size_t offset = 0;
  bool new_lap = false;
  while (!room_for(text.size(), offset, new_lap)) pop_front();
  // A text put before the oldest one begins a new lap of the block, and the lap's texts
  // after it follow it there.
  if (new_lap || lap_ > 0) ++lap_;
  std::copy(text.begin(), text.end(), bytes_.get() + offset);
  entries_[(first_ + count_) % entries_.size()] = {sequence, offset, text.size()};
  ++count_;
  return true;
}

void QueuedTexts::pop_front() {
  if (count_ == 0) return;
  first_ = (first_ + 1) % entries_.size();
  --count_;
  // Only the new lap's texts are left: they lie in order from the block's start.
  if (count_ == lap_) lap_ = 0;
}

std::uint64_t QueuedTexts::front_sequence() const { return front().sequence; }

std::uint64_t QueuedTexts::back_sequence() const { return back().sequence; }

}  // namespace korvane::telemetry
