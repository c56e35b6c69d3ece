// The abandonment signal of a client's calls: every waiter is told once.
#include "store/state/abandon_signal.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(AbandonSignal, FiresEachRegisteredCallbackOnceAndLateOnesAtOnce) {
  auto signal = AbandonSignal::create();
  int first = 0, withdrawn = 0, late = 0;
  signal->on_abandon([&] { ++first; });
  const auto id = signal->on_abandon([&] { ++withdrawn; });
  signal->withdraw(id);
  EXPECT_FALSE(signal->fired());
  signal->fire();
  signal->fire();
  signal->on_abandon([&] { ++late; });
  EXPECT_TRUE(signal->fired());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(withdrawn, 0);
  EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace korvane
