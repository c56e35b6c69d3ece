// The test_results events of a task: how they are written and how the
// phase-completion gate reads the newest one of a phase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvane::mcp {

struct TestCounts {
  std::int64_t passed = 0;
  std::int64_t failed = 0;
  std::int64_t skipped = 0;
};

// The event as a gate relies on it: integers as JSON integers, the stored phase.
nlohmann::json test_results_event(const TestCounts& counts, const std::string& details, std::uint32_t phase,
                                  const std::string& timestamp);

// "Test results: {passed}/{total} passed, {failed} failed, {skipped} skipped";
// the total wraps around as 64-bit arithmetic does, never overflowing.
std::string test_results_text(const TestCounts& counts);

// The phase-completion gate on the newest test_results event of `phase`:
// refused without one, with failures, or with no passing test.
Result<void> check_phase_test_results(const std::vector<nlohmann::json>& events, std::uint32_t phase);

}  // namespace korvane::mcp
