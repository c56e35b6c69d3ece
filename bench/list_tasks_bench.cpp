// What listing the task store costs: 100, 1,000 and 10,000 task folders on disk,
// each with a task.md and a state.json of 24 events, listed as the task list
// command does. Cold: what listings keep emptied before each listing, so the
// store folder and every task's two files are read; warm: every file and the
// store folder unchanged since the last listing, so each task costs two stats.
// Creating one task in such a store (its two files and the project README, which
// lists every task) is measured the same way: cold, the README's kept rows are
// dropped too, so the store is listed whole; warm, the new task's row joins the
// rows kept from the last listing. The new folder is removed after each run,
// untimed, so the store keeps its size.
// Beside them, their floor: the files written as create_task writes them, nothing else.
// Opening a git repository with that many tasks as the project, cold and warm, beside the
// cold listing (every task's two files read once).
// Eight create_task calls in flight at once through the back end's command entry
// (a git repository with 1,000 tasks opened as the project): the median and 95th
// percentile of one call, from the call to its reply.
// Run: korvane-list-tasks-bench; the median of five repetitions is reported.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "base/atomic_file.h"
#include "bench_task_store.h"
#include "commands/project/open_project.h"
#include "commands/tasks/closing/closing_commands.h"
#include "commands/tasks/creation/creation_commands.h"
#include "commands/tasks/discussions/discussion_commands.h"
#include "pipeline/stage_pipeline/creation/new_task_files.h"
#include "git/presence/presence_heartbeat.h"
#include "platform/headless/headless_shell.h"
#include "store/state/file_watcher.h"
#include "store/state/state.h"
#include "pipeline/stage_pipeline/task_list/task_list.h"
#include "pipeline/stage_pipeline/task_readme/task_readme.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

const fs::path& task_store(int count) {
  static std::map<int, fs::path> stores;
  auto& store = stores[count];
  if (store.empty()) {
    std::string pattern = (fs::temp_directory_path() / "korvane-list-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    store = fs::path(pattern) / "tasks";
    for (int n = 0; n < count; ++n) bench::write_bench_task(store, n);
    // Files changed within the stamp trust window are read every time; let it pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    std::atexit([] {
      for (const auto& [size, path] : stores) {
        std::error_code ignored;
        fs::remove_all(path.parent_path(), ignored);
      }
    });
  }
  return store;
}

void list(benchmark::State& state, bool cold) {
  const int count = static_cast<int>(state.range(0));
  const fs::path& tasks = task_store(count);
  const auto app_state = state::AppState::create();
  (void)stage_pipeline::list_tasks_as(*app_state, tasks, "device-bench");
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      stage_pipeline::forget_cached_task_summaries(*app_state);
      state.ResumeTiming();
    }
    auto summaries = stage_pipeline::list_tasks_as(*app_state, tasks, "device-bench");
    if (summaries.size() != static_cast<std::size_t>(count)) state.SkipWithError("tasks missing from the list");
    benchmark::DoNotOptimize(summaries);
  }
  state.SetComplexityN(count);
  state.counters["tasks"] = count;
}

void BM_ListTasksCold(benchmark::State& state) { list(state, true); }
void BM_ListTasksWarm(benchmark::State& state) { list(state, false); }

void create(benchmark::State& state, bool cold) {
  const int count = static_cast<int>(state.range(0));
  const fs::path& tasks = task_store(count);
  // The README lists the tasks as this installation sees them, as the task list command does.
  const auto app_state = state::AppState::create();
  (void)stage_pipeline::list_tasks(*app_state, tasks);
  const creation::NewTaskInput input{
      .title = "Keep creating a task quick", .type = "feature", .priority = "normal", .source = "manual"};
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      stage_pipeline::forget_cached_task_summaries(*app_state);
      task_store::forget_kept_readme_rows(*app_state);
      state.ResumeTiming();
    }
    auto created = creation::write_new_task_files(*app_state, tasks, input);
    state.PauseTiming();
    if (!created) {
      state.SkipWithError(created.error().c_str());
      break;
    }
    fs::remove_all(created->folder);
    state.ResumeTiming();
  }
  state.SetComplexityN(count);
  state.counters["tasks"] = count;
}

// Cold: no listing has read the store yet; warm: the front end's listing after
// the last change has.
void BM_CreateTaskCold(benchmark::State& state) { create(state, true); }
void BM_CreateTaskWarm(benchmark::State& state) { create(state, false); }

// A repository whose project holds `count` tasks, opened in a fresh state.
struct OpenProject {
  std::shared_ptr<state::AppState> state = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> app = std::make_shared<platform::HeadlessShell>(state);
  fs::path tasks;
};

OpenProject& open_project(int count) {
  static std::map<int, OpenProject> projects;
  auto& project = projects[count];
  if (project.tasks.empty()) {
    const fs::path repo = bench::make_bench_repository(task_store(count).parent_path(), count);
    project.tasks = repo / ".korvane" / "tasks";
    if (!project.state->set_repo_path(repo)) std::abort();
  }
  return project;
}

// One command of the window's, from the call to its reply, in milliseconds; its reply's text in `json`.
double timed_command(OpenProject& project,
                     bool (*dispatch)(const platform::AppHandlePtr&, platform::InvokeRequest&, platform::InvokeReply&),
                     std::string name, std::string args, std::string& json) {
  auto reply = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto answered = reply->get_future();
  platform::InvokeRequest request{std::move(name), std::move(args)};
  platform::InvokeReply answer = [reply](bool ok, std::string text) { reply->set_value({ok, std::move(text)}); };
  const auto start = std::chrono::steady_clock::now();
  platform::AppHandlePtr app = project.app;
  if (!dispatch(app, request, answer)) return -1;
  auto [ok, text] = answered.get();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  json = std::move(text);
  return ok ? ms : -1;
}

// One create_task call's time from the call to its reply, in milliseconds; the new id in `id`.
double timed_create(OpenProject& project, std::string& id) {
  std::string json;
  const double ms = timed_command(project, creation::dispatch_creation_command, "create_task",
                                  R"({"title":"Keep creating a task quick"})", json);
  if (ms >= 0) id = nlohmann::json::parse(json).at("id");
  return ms;
}

// The floor of creating a task: a new folder of the same store, its two files and the README
// written as create_task writes them, each through a temporary file of its own and renamed,
// the two task files fsync'd with their folder (the README is derived, so not waited for),
// with no listing, no id and no rows; the README's rows at about 120 bytes a task.
void BM_CreateTaskFloor(benchmark::State& state) {
  const fs::path& tasks = task_store(static_cast<int>(state.range(0)));
  const std::string document(900, 'd');
  const std::string state_json(700, 's');
  const std::string readme(120 * static_cast<std::size_t>(state.range(0)), 'r');
  for (auto _ : state) {
    const fs::path folder = tasks / "task-bench-floor";
    fs::create_directory(folder);
    bool written =
        try_write_file_atomic(folder / "task.md", document).has_value() &&
        try_write_file_atomic(folder / "state.json", state_json).has_value() &&
        try_write_file_atomic(tasks.parent_path() / "README.floor.md", readme, kPublicFileMode, DiskFlush::skip)
            .has_value();
    state.PauseTiming();
    if (!written) state.SkipWithError("a write failed");
    fs::remove_all(folder);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.counters["tasks"] = static_cast<double>(state.range(0));
}

// Opening the project of `count` tasks as the window does at start, in a fresh state each
// time, until it answers: cold, no listing of this process has read its tasks; warm, the last
// opening's have. The work it leaves to threads of its own ends, and its services are
// stopped, after each opening, untimed.
void open_again(benchmark::State& state, bool cold);

// A builder's comment on one task's scope, as the stage page adds it: one task's files, so
// its time should not follow the number of tasks.
void BM_AddDiscussion(benchmark::State& state) {
  auto& project = open_project(static_cast<int>(state.range(0)));
  const std::string args =
      R"({"taskId":"task-bench-item-1","artifactPath":"scope.md","sectionId":"story","body":"Is this still needed?"})";
  for (auto _ : state) {
    std::string json;
    const double ms = timed_command(project, commands::dispatch_discussion_command, "add_discussion", args, json);
    if (ms < 0) {
      state.SkipWithError(("add_discussion failed: " + json).c_str());
      break;
    }
    state.SetIterationTime(ms / 1000);
  }
  project.app->wait_for_workers();
  state.SetComplexityN(state.range(0));
  state.counters["tasks"] = static_cast<double>(state.range(0));
}

// Cancelling a task that has just been created (made untimed, through create_task): its state
// and front matter written, its sessions stopped (it has none) and the project README updated.
void BM_CancelTask(benchmark::State& state) {
  auto& project = open_project(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string id;
    if (timed_create(project, id) < 0) {
      state.SkipWithError("create_task failed");
      break;
    }
    std::string json;
    const double ms = timed_command(project, commands::tasks::dispatch_closing_command, "cancel_task",
                                    R"({"id":")" + id + R"(","reason":"mistake"})", json);
    if (ms < 0) {
      state.SkipWithError(("cancel_task failed: " + json).c_str());
      break;
    }
    state.SetIterationTime(ms / 1000);
    fs::remove_all(project.tasks / id);
  }
  project.app->wait_for_workers();
  state.SetComplexityN(state.range(0));
  state.counters["tasks"] = static_cast<double>(state.range(0));
}

// The context-gauge watcher each opening starts: the window's one state replaces it at the
// next opening, but a cold opening here starts a state of its own each time, and the ones left
// running filled the process's watch instances within some hundred openings, after which every
// opening ran without its watchers. False when the opening had none to stop.
bool stop_context_watcher(state::AppState& opened) {
  auto held = opened.context_watcher.lock();
  if (held.poisoned() || !*held) return false;
  std::unique_ptr<watcher::FileWatcher> watcher = std::move(*held);
  held.unlock();
  watcher->stop();
  return true;
}

void open_again(benchmark::State& state, bool cold) {
  const fs::path repo = open_project(static_cast<int>(state.range(0))).tasks.parent_path().parent_path();
  // What a listing keeps is its state's: a warm opening reopens on the state of the
  // last one, a cold one starts a state of its own.
  std::shared_ptr<state::AppState> kept = state::AppState::create();
  for (auto _ : state) {
    state.PauseTiming();
    if (cold) kept = state::AppState::create();
    commands::project::forget_last_opened_project(*kept);
    auto fresh = kept;
    platform::AppHandlePtr app = std::make_shared<platform::HeadlessShell>(fresh);
    state.ResumeTiming();
    auto opened = commands::project::open_project(app, *fresh, repo.string());
    state.PauseTiming();
    if (!opened) state.SkipWithError(opened.error().c_str());
    (void)fresh->stop_watcher();
    if (!stop_context_watcher(*fresh)) state.SkipWithError("the opening started no context watcher");
    presence::stop_presence(*fresh);
    // The work the opening leaves to threads of its own ends before the next: each holds the app,
    // so their end shows as its holders' count no longer falling (a service keeps one for good).
    for (auto [held, still] = std::pair(app.use_count(), 0); still < 100; ++still) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (app.use_count() != held) held = app.use_count(), still = 0;
    }
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.counters["tasks"] = static_cast<double>(state.range(0));
}

void BM_OpenProjectCold(benchmark::State& state) { open_again(state, true); }
void BM_OpenProjectWarm(benchmark::State& state) { open_again(state, false); }

void BM_CreateTaskEightInFlight(benchmark::State& state) {
  constexpr int kInFlight = 8;
  auto& project = open_project(static_cast<int>(state.range(0)));
  std::vector<double> times;
  for (auto _ : state) {
    std::vector<std::future<std::pair<double, std::string>>> calls;
    for (int c = 0; c < kInFlight; ++c) {
      calls.push_back(std::async(std::launch::async, [&] {
        std::string id;
        const double ms = timed_create(project, id);
        return std::pair(ms, id);
      }));
    }
    std::vector<std::string> ids;
    for (auto& call : calls) {
      auto [ms, id] = call.get();
      if (ms < 0) state.SkipWithError("create_task failed");
      times.push_back(ms);
      ids.push_back(id);
    }
    state.PauseTiming();
    for (const auto& id : ids) {
      if (!id.empty()) fs::remove_all(project.tasks / id);
    }
    state.ResumeTiming();
  }
  project.app->wait_for_workers();
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
  }
  state.counters["tasks"] = static_cast<double>(state.range(0));
}

void task_counts(benchmark::internal::Benchmark* bench) {
  bench->Arg(100)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Complexity(benchmark::oN);
}

BENCHMARK(BM_ListTasksCold)->Apply(task_counts);
BENCHMARK(BM_ListTasksWarm)->Apply(task_counts);
BENCHMARK(BM_CreateTaskFloor)->Apply(task_counts);
BENCHMARK(BM_CreateTaskCold)->Apply(task_counts);
BENCHMARK(BM_CreateTaskWarm)->Apply(task_counts);
BENCHMARK(BM_OpenProjectCold)->Apply(task_counts);
BENCHMARK(BM_OpenProjectWarm)->Apply(task_counts);
BENCHMARK(BM_AddDiscussion)->Apply(task_counts)->UseManualTime();
BENCHMARK(BM_CancelTask)->Apply(task_counts)->UseManualTime();
BENCHMARK(BM_CreateTaskEightInFlight)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
