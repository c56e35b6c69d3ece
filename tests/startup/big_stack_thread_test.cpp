// The context thread: a large stack, joined, abnormal ends reported.
#include "startup/big_stack_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korvane::startup;

namespace {

// Touches a 6 MiB frame: more than a small default thread stack would hold.
void use_deep_stack() {
  volatile char frame[6 * 1024 * 1024];
  for (size_t i = 0; i < sizeof frame; i += 4096) frame[i] = 1;
}

TEST(BigStackThread, RunsTheBodyOnALargeStack) {
  EXPECT_EQ(run_on_thread_with_stack(kContextThreadStack, "ctx", use_deep_stack), ThreadOutcome::Finished);
}

TEST(BigStackThread, ReportsAThrowingBodyAsAbnormal) {
  EXPECT_EQ(run_on_thread_with_stack(kContextThreadStack, "ctx", [] { throw std::runtime_error("boom"); }),
            ThreadOutcome::EndedAbnormally);
}

}  // namespace
