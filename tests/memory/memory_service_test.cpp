// The memory entry points until the memory store lands: start-up reports the
// store as missing rather than a migration that never ran.
#include <gtest/gtest.h>

#include "memory/memory_service.h"

namespace korvane::memory {
namespace {

TEST(MemoryService, StartUpNeverClaimsAMigration) {
  auto started = initialize_if_needed("/nonexistent");
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), kMemoryNotAvailable);
  maybe_trigger_consolidation(nullptr, "/nonexistent", "t-1", records::StateJson{}, std::nullopt, std::nullopt);
}

}  // namespace
}  // namespace korvane::memory
