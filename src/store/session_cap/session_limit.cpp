// The launchers' cap refusal.
#include "store/session_cap/session_limit.h"

#include <string>

namespace korvane {

// The cap itself is refused: with a cap of 50, 49 live passes and 50 fails; 0 refuses every start.
Result<void> refuse_at_session_cap(std::size_t live, std::uint32_t cap) {
  if (live < cap) return {};
  return fail("Concurrency limit reached: " + std::to_string(live) + "/" + std::to_string(cap) +
              " sessions active. Wait for a session to complete or abort one first.");
}

}  // namespace korvane
