// The marker scan over a sliding window of the output.
#include "agents/pty/phantom_resume_scan.h"

#include <algorithm>

#include "base/ascii_case.h"

namespace korvane::pty {

// Appends each chunk to the tail kept from earlier reads and searches the two together, so a
// marker split between reads is still found.
bool PhantomResumeScan::feed(std::string_view chunk) {
  if (seen_) return true;
  window_.append(chunk);
  const std::size_t length = kPhantomResumeMarker.size();
  if (window_.size() < length) return false;
  // Only the output side is lowered, so the marker constant must stay in lower case.
  auto same = [](char a, char b) { return ascii_lower(a) == b; };
  auto found =
      std::search(window_.begin(), window_.end(), kPhantomResumeMarker.begin(), kPhantomResumeMarker.end(), same);
  if (found != window_.end()) {
    seen_ = true;
    window_.clear();
    return true;
  }
  // A tail one byte short of the marker holds no full match but can still begin one.
  window_.erase(0, window_.size() - (length - 1));
  return false;
}

}  // namespace korvane::pty
