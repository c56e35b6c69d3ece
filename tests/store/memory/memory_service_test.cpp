// The memory entry points: start-up with nothing to migrate succeeds and
// writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_service.h"

namespace korvane::memory {
namespace {

TEST(MemoryService, StartUpNeverClaimsAMigration) {
  MemoryEntriesCache cache;
  // Nothing to migrate in a folder that does not exist: success, nothing created.
  EXPECT_TRUE(initialize_if_needed(cache, "/nonexistent").has_value());
  EXPECT_FALSE(std::filesystem::exists("/nonexistent"));
  maybe_trigger_consolidation(nullptr, "/nonexistent", "t-1", records::StateJson{}, std::nullopt, std::nullopt);
}

}  // namespace
}  // namespace korvane::memory
