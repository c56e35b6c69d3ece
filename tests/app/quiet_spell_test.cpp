// When the window collects the page's garbage: once per quiet spell after its views changed.
#include "platform/gtk/quiet_spell.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

// One event on a made-up timeline. The times count from the start of the case, not from the step
// before, and must not go backwards.
struct Step {
  enum Kind { Change, Check } kind;
  std::chrono::milliseconds at;
  bool due = false;  // for a check: whether the collection is due then
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(PageQuietSpell, CollectsOnceAfterTheViewsStopChanging) {
  // With a spell of 5 s, the changes at 0, 3 and 7 s in the burst case move the end to 5, 8 and
  // then 12 s, so the checks at 5 and 11 s find nothing and the one at 12 s collects.
  const std::vector<Case> cases = {
      {"nothing changed: never due", {{Step::Check, 0ms}, {Step::Check, 60s}}},
      {"due at the spell's end, not before, and once only",
       {{Step::Change, 0ms}, {Step::Check, 4999ms}, {Step::Check, 5s, true}, {Step::Check, 6s}, {Step::Check, 60s}}},
      {"each change moves the end: none during a burst of tab cycles",
       {{Step::Change, 0ms},
        {Step::Change, 3s},
        {Step::Check, 5s},
        {Step::Change, 7s},
        {Step::Check, 11s},
        {Step::Check, 12s, true},
        {Step::Check, 13s}}},
      {"a change after a collection owes the next one",
       {{Step::Change, 0ms},
        {Step::Check, 5s, true},
        {Step::Change, 20s},
        {Step::Check, 24s},
        {Step::Check, 25s, true}}},
      {"a late look still collects, once", {{Step::Change, 0ms}, {Step::Check, 90s, true}, {Step::Check, 91s}}},
  };
  // Time is passed in as a value, so the test never sleeps and even the 90 s case runs at once.
  const QuietSpell::Clock::time_point start{};
  for (const auto& test : cases) {
    QuietSpell spell(5s);
    for (const auto& step : test.steps) {
      if (step.kind == Step::Change) {
        spell.changed(start + step.at);
        EXPECT_EQ(spell.due_at(), start + step.at + 5s) << test.name;
        continue;
      }
      // A check is not a pure question: a true answer also settles the debt, so the steps must run
      // in order and each case needs its own QuietSpell.
      EXPECT_EQ(spell.take_due(start + step.at), step.due) << test.name << " at " << step.at.count() << " ms";
    }
  }
}

TEST(PageQuietSpell, OwesNoTimerOnceCollected) {
  QuietSpell spell(5s);
  EXPECT_FALSE(spell.due_at());
  spell.changed(QuietSpell::Clock::time_point{} + 1s);
  // The change at 1 s plus the 5 s spell is exactly 6 s, and the end itself already counts as due.
  ASSERT_TRUE(spell.take_due(QuietSpell::Clock::time_point{} + 6s));
  // The shell sets no further timer: an idle page is left alone.
  EXPECT_FALSE(spell.due_at());
}

}  // namespace
}  // namespace korvane::platform
