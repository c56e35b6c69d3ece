// When the page's garbage is collected: once, a few seconds after its views last changed.
#pragma once

#include <chrono>
#include <optional>

namespace korvane::platform {

// A page's views come and go in bursts (a tab opened, looked at, closed, the next one): the
// garbage a closed view leaves is collected once the burst is over, not during it and not
// again while nothing changes.
class QuietSpell {
 public:
  using Clock = std::chrono::steady_clock;

  explicit QuietSpell(Clock::duration quiet) : quiet_(quiet) {}

  // A view opened or closed at `now`: a collection is owed once nothing has changed for the spell.
  void changed(Clock::time_point now) { last_change_ = now; }

  // When the owed collection falls due; none when nothing changed since the last one.
  std::optional<Clock::time_point> due_at() const;

  // Whether the owed collection is due at `now`; once it is, it is owed no more.
  bool take_due(Clock::time_point now);

 private:
  Clock::duration quiet_;
  std::optional<Clock::time_point> last_change_;
};

}  // namespace korvane::platform
