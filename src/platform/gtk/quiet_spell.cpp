// The page's quiet spell: a collection owed from a view's change, due once the page stays still.
#include "platform/gtk/quiet_spell.h"

namespace korvane::platform {

std::optional<QuietSpell::Clock::time_point> QuietSpell::due_at() const {
  if (!last_change_) return std::nullopt;
  return *last_change_ + quiet_;
}

bool QuietSpell::take_due(Clock::time_point now) {
  auto due = due_at();
  if (!due || now < *due) return false;
  last_change_.reset();
  return true;
}

}  // namespace korvane::platform
