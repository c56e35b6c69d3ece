// The test_results events of a task.
#include "mcp/phases/test_results.h"

#include "base/codec/json_members.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Turns a test run into a JSON event and a one-line text, and later decides from a task's stored
// events whether a phase may complete. The gate reads the same member names that the event writer
// sets, so the two must change together. The phase is written from an unsigned value and accepted
// only as an unsigned JSON integer, so an event whose phase is 1.0, "1" or -1 belongs to no phase.
bool is_phase(const json& event, std::uint32_t phase) {
  auto found = event.find("phase");
  return found != event.end() && found->is_number_unsigned() && found->get<std::uint64_t>() == phase;
}

}  // namespace

json test_results_event(const TestCounts& counts, const std::string& details, std::uint32_t phase,
                        const std::string& timestamp) {
  return json{{"details", details},        {"failed", counts.failed}, {"passed", counts.passed}, {"phase", phase},
              {"skipped", counts.skipped}, {"timestamp", timestamp},  {"type", "test_results"}};
}

std::string test_results_text(const TestCounts& counts) {
  // Signed overflow would be undefined, so the sum is made unsigned and cast back for printing: 8
  // passed, 1 failed and 1 skipped give "8/10 passed".
  const std::uint64_t total = static_cast<std::uint64_t>(counts.passed) + static_cast<std::uint64_t>(counts.failed) +
                              static_cast<std::uint64_t>(counts.skipped);
  return "Test results: " + std::to_string(counts.passed) + "/" + std::to_string(static_cast<std::int64_t>(total)) +
         " passed, " + std::to_string(counts.failed) + " failed, " + std::to_string(counts.skipped) + " skipped";
}

Result<void> check_phase_test_results(const std::vector<json>& events, std::uint32_t phase) {
  const json* newest = nullptr;
  // Position in the list decides, not the timestamp: a run with 3 failures followed by a clean one
  // passes, the reverse order does not.
  for (auto event = events.rbegin(); event != events.rend() && !newest; ++event) {
    if (event->is_object() && event->value("type", json()) == "test_results" && is_phase(*event, phase))
      newest = &*event;
  }
  if (!newest)
    return fail(
        "Phase cannot complete: no test results found for the current phase. Run the project check suite, call "
        "korvane_report_test_results, then retry korvane_phase_complete.");
  if (const auto failed = codec::member_int64(*newest, "failed"); failed && *failed > 0)
    return fail("Phase cannot complete: " + std::to_string(*failed) +
                " test(s) still failing. Fix the failures, re-run checks, call korvane_report_test_results with "
                "updated results, then retry korvane_phase_complete.");
  // A missing count is taken as 0, so a run in which every test was skipped is refused too.
  if (codec::member_int64(*newest, "passed").value_or(0) == 0)
    return fail(
        "Phase cannot complete: no passing tests reported (passed == 0). Run the check suite, call "
        "korvane_report_test_results, then retry korvane_phase_complete.");
  return {};
}

}  // namespace korvane::mcp
