// Task folders for the benchmarks, written as korvane writes them.
#include "bench_task_store.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"

namespace korvane::bench {
namespace {

namespace fs = std::filesystem;

// Both the task number and the event number pick from this list by remainder of 6, so a change to
// its length must be made to those divisors too.
constexpr const char* kStages[] = {"scope", "design", "architecture", "implementation", "review", "release"};

void write(const fs::path& path, const std::string& text) {
  // Each task has a folder of its own, which is made here on the first write into it. The stream
  // is a temporary, closed at the end of its statement, so the text has been handed over before
  // the next write starts.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Pads to the width the timestamps need: 7 becomes "07", 23 stays "23".
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

void write_bench_task(const fs::path& tasks, int n) {
  const std::string id = "task-bench-item-" + std::to_string(n);
  // Everything written follows from n alone, so the same n gives the same two files in each run: n
  // = 8 gives 8 % 6 = 2, "architecture".
  const std::string stage = kStages[n % 6];
  nlohmann::json events = nlohmann::json::array();
  for (int e = 0; e < 24; ++e) {
    // With 24 events neither remainder wraps, so the stamps rise from event to event: e = 5 gives
    // 2026-01-06T10:05:00Z.
    const std::string at = "2026-01-" + two_digits(1 + e % 28) + "T10:" + two_digits(e % 60) + ":00Z";
    events.push_back({{"type", e % 3 == 0 ? "stage_agent_started" : "stage_work_complete"},
                      {"stage", kStages[e % 6]},
                      {"phase", e % 3},
                      {"timestamp", at}});
  }
  nlohmann::json state = {{"id", id},
                          {"status", n % 10 == 0 ? "completed" : "active"},
                          {"stage", stage},
                          {"phase", 1},
                          {"totalPhases", 3},
                          {"createdAt", "2026-01-01T00:00:00Z"},
                          {"updatedAt", "2026-01-02T00:00:00Z"},
                          {"events", events},
                          {"ownerDeviceId", "device-bench"}};
  // Task 7 follows 6 and task 14 follows 13. Zero also divides by 7, so without the second test
  // task 0 would name a task numbered -1.
  if (n % 7 == 0 && n > 0) state["followsFrom"] = "task-bench-item-" + std::to_string(n - 1);
  write(tasks / id / "state.json", codec::to_pretty_json(state));
  write(tasks / id / "task.md",
        "---\nkorvane:\n  id: " + id + "\n  type: feature\n  status: active\n  stage: " + stage +
            "\n  phase: 1\n  total_phases: 3\n  priority: normal\n---\n\n# Benchmark task " + std::to_string(n) +
            "\n\n## Story\n\nAs a builder I want the task list to stay fast.\n");
}

fs::path make_bench_repository(const fs::path& folder, int count) {
  const fs::path repo = folder / "repo";
  // The author's identity is passed on the command line, so the commit does not depend on the
  // machine's git settings. Nothing has been added yet, hence --allow-empty.
  const std::string init = "git init -q '" + repo.string() + "' && git -C '" + repo.string() +
                           "' -c user.name=bench -c user.email=bench@example.com commit -q --allow-empty -m init";
  if (std::system(init.c_str()) != 0) std::abort();
  // Written after the commit, so the task files are untracked in the repository.
  for (int n = 0; n < count; ++n) write_bench_task(repo / ".korvane" / "tasks", n);
  // The repository's git configuration is as fresh as the task files: let its trust window pass too.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  return repo;
}

}  // namespace korvane::bench
