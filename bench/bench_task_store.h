// The task stores the benchmarks list, open and serve: task folders as korvane writes them.
#pragma once

#include <filesystem>

namespace korvane::bench {

// One task folder under `tasks`, task-bench-item-<n>: a task.md and a state.json of 24 events,
// its stage by n, one task in ten completed, one in seven following the one before it.
void write_bench_task(const std::filesystem::path& tasks, int n);

// A git repository of one empty commit under `folder`/repo with `count` such tasks in its
// .korvane/tasks, once the stamp trust window of the files just written has passed (a file
// changed within it is read every time). Returns the repository's root.
std::filesystem::path make_bench_repository(const std::filesystem::path& folder, int count);

}  // namespace korvane::bench
