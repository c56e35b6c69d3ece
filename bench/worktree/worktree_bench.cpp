// What the worktree operations cost on a repository of 10,000 tracked files
// (100 folders of 100 files, plus 200 files under .korvane/), with real git:
// squash merges, metadata folds, worktree creation and base syncs.
// Run: korvane-worktree-bench [--benchmark_filter=...]; KORVANE_BENCH_FILES
// changes the file count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/branch_merge.h"
#include "git/worktree/metadata_fold.h"
#include "git/worktree/skip_worktree.h"
#include "git/worktree/worktree_create.h"
#include "git/worktree/worktree_remove.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

// Times korvane's worktree operations on one temporary repository, created by the first benchmark
// that runs and deleted at program exit. New commits come from task_branch, which writes git
// objects and refs without touching a checkout, and that preparation is kept out of the figures by
// pausing the timer. The benchmarks share the checkout, the main branch and the id counter, so
// those that detach HEAD or edit a source file undo that at their end. A failing command in this
// git helper aborts the whole run, while a failing measured operation is reported as a benchmark
// error.
std::string git(const fs::path& dir, std::vector<std::string> args) {
  platform::ProcessCommand command{.program = "git", .args = std::move(args), .working_dir = dir};
  command.env_set = {{"LC_ALL", "C.UTF-8"}};
  auto result = platform::run_process(command);
  if (!result || !result->success()) {
    std::fprintf(stderr, "git failed: %s\n", result ? result->err.c_str() : result.error().c_str());
    std::abort();
  }
  // Trailing newlines and spaces go, so that a hash printed by rev-parse or commit-tree can be
  // passed straight on as an argument.
  std::string out = result->out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Makes the parent folders first, since an ofstream does not create them, and replaces the content
// of a file that exists.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// One repository for the whole run, made on first use.
struct Repository {
  // The temporary folder around the repository and the scratch index; the destructor deletes it
  // whole.
  fs::path root;
  fs::path repo;
  // Raised for each new id and never reset, so branch names stay distinct across benchmarks: after
  // b1 and b2 the next worktree id is w3. This matters because branches are left behind by some of
  // them.
  int counter = 0;

  // The variables are set before the first git call, so that settings on the machine cannot change
  // the timings. Name and email are then set in the repository itself, as commits need them.
  Repository() {
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    const char* count_text = std::getenv("KORVANE_BENCH_FILES");
    const int files = count_text ? std::atoi(count_text) : 10000;
    // mkdtemp replaces the six X characters in place, so it needs a writable string of its own.
    std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    repo = root / "repo";
    fs::create_directories(repo);
    git(repo, {"init", "-q", "-b", "main"});
    git(repo, {"config", "user.name", "Bench"});
    git(repo, {"config", "user.email", "bench@korvane.invalid"});
    for (int i = 0; i < files; ++i) {
      // A hundred files go to a folder: file 250 becomes src/dir2/file250.txt.
      write(repo / "src" / ("dir" + std::to_string(i / 100)) / ("file" + std::to_string(i) + ".txt"),
            "content of file " + std::to_string(i) + "\n");
    }
    for (int i = 0; i < 200; ++i) write(repo / ".korvane" / "tasks" / ("t" + std::to_string(i)) / "state.json", "{}\n");
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", "initial"});
  }
  ~Repository() { fs::remove_all(root); }

  // A task branch from main with one changed and one new file, made through
  // a scratch index so no checkout is touched.
  std::string task_branch() {
    const std::string id = "b" + std::to_string(++counter);
    // The parent is main as it stands now, so a branch made after a merge or sync starts from the
    // new tip and merges without conflict.
    const std::string tip = git(repo, {"rev-parse", "main"});
    // Stores the content as a blob directly in the object database; the changed and the new file
    // both use this one blob.
    platform::ProcessCommand hash{.program = "git", .args = {"hash-object", "-w", "--stdin"}, .working_dir = repo};
    hash.stdin_bytes = "changed by " + id + "\n";
    std::string blob = platform::run_process(hash)->out;
    blob.pop_back();
    const fs::path index = root / "scratch.index";
    // Points git at the scratch index through GIT_INDEX_FILE, so the repository's own index keeps
    // its entries.
    auto with_index = [&](std::vector<std::string> args) {
      platform::ProcessCommand command{.program = "git", .args = std::move(args), .working_dir = repo};
      command.env_set = {{"GIT_INDEX_FILE", index.string()}};
      auto result = platform::run_process(command);
      std::string out = result->out;
      if (!out.empty()) out.pop_back();
      return out;
    };
    // Loads main's whole tree first; otherwise the tree written below would hold only the two task
    // files and the commit would delete the rest.
    with_index({"read-tree", tip});
    // Without --add the path must already be in the index, which takes a file count of at least
    // 800. Counter 42 picks src/dir7/file742.txt, and the names repeat after 100 ids.
    with_index({"update-index", "--cacheinfo",
                "100644," + blob + ",src/dir7/file" + std::to_string(700 + counter % 100) + ".txt"});
    with_index({"update-index", "--add", "--cacheinfo", "100644," + blob + ",src/new/" + id + ".txt"});
    const std::string tree = with_index({"write-tree"});
    const std::string commit = git(repo, {"commit-tree", tree, "-p", tip, "-m", "work on " + id});
    git(repo, {"update-ref", "refs/heads/feature/" + id, commit});
    fs::remove(index);
    return id;
  }
};

Repository& repository() {
  // Built on the first call, which each benchmark makes before its loop, so the setup is not timed
  // and a filter that matches nothing creates no files.
  static Repository repository;
  return repository;
}

void BM_SquashMergeBaseNotCheckedOut(benchmark::State& state) {
  Repository& r = repository();
  // With HEAD detached main is checked out nowhere, so the merge has no working tree of main to
  // bring along.
  git(r.repo, {"checkout", "-q", "--detach"});
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = r.task_branch();
    state.ResumeTiming();
    auto outcome = worktree::merge_worktree(r.repo, id, "main", std::nullopt, {});
    // Only a real merge counts; the time of another outcome would say nothing about merging.
    if (!outcome || !std::holds_alternative<worktree::MergeMerged>(*outcome)) state.SkipWithError("merge failed");
  }
  git(r.repo, {"checkout", "-q", "main"});
}
// The count is fixed because each iteration adds a branch and moves main; the library would
// otherwise choose a number from the measured time.
BENCHMARK(BM_SquashMergeBaseNotCheckedOut)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SquashMergeBaseCheckedOutWithEdits(benchmark::State& state) {
  Repository& r = repository();
  git(r.repo, {"checkout", "-q", "main"});
  // An uncommitted edit in a file that task branches never change, as they write to src/dir7 and
  // src/new. The merge must move the checkout forward with this edit lying in it.
  write(r.repo / "src" / "dir1" / "file100.txt", "builder's edit\n");
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = r.task_branch();
    state.ResumeTiming();
    auto outcome = worktree::merge_worktree(r.repo, id, "main", std::nullopt, {});
    if (!outcome || !std::holds_alternative<worktree::MergeMerged>(*outcome)) state.SkipWithError("merge failed");
  }
  git(r.repo, {"checkout", "-q", "--", "src/dir1/file100.txt"});
}
BENCHMARK(BM_SquashMergeBaseCheckedOutWithEdits)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FoldTaskMetadata(benchmark::State& state) {
  Repository& r = repository();
  git(r.repo, {"checkout", "-q", "main"});
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The rising round number makes the content differ from the last commit, so each fold has
    // something to record.
    write(r.repo / ".korvane" / "tasks" / "t5" / "state.json", "{\"round\":" + std::to_string(++round) + "}\n");
    state.ResumeTiming();
    if (!worktree::fold_task_metadata_into_commit(r.repo, "t5", "main", {}, {})) state.SkipWithError("fold failed");
  }
}
BENCHMARK(BM_FoldTaskMetadata)->Unit(benchmark::kMillisecond)->Iterations(10);

// `git worktree add` (the checkout of every file is git's own work) and the
// preparation that hides .korvane; the removal is not timed.
void BM_WorktreeAddAndPrepare(benchmark::State& state) {
  Repository& r = repository();
  for (auto _ : state) {
    const std::string id = "w" + std::to_string(++r.counter);
    const fs::path worktree = r.repo / ".korvane-worktrees" / id;
    git(r.repo, {"worktree", "add", "-q", worktree.string(), "-b", "feature/" + id, "main"});
    // The checkout brings its own tracked .korvane folder, which must go before a link of the same
    // name can be made.
    fs::remove_all(worktree / ".korvane");
    fs::create_directory_symlink(r.repo / ".korvane", worktree / ".korvane");
    if (!worktree::install_worktree_excludes(worktree, {})) state.SkipWithError("excludes failed");
    state.PauseTiming();
    // Removes only the link, as fs::remove does not follow it, so the shared .korvane folder keeps
    // its files. The worktree then lacks tracked files, hence --force below.
    fs::remove(worktree / ".korvane");
    git(r.repo, {"worktree", "remove", "--force", worktree.string()});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WorktreeAddAndPrepare)->Unit(benchmark::kMillisecond)->Iterations(5);

// Times the excludes step alone on one worktree; from the second iteration on it meets a worktree
// that is already prepared.
void BM_PrepareOnly(benchmark::State& state) {
  Repository& r = repository();
  const fs::path worktree = r.repo / ".korvane-worktrees" / "prep";
  git(r.repo, {"worktree", "add", "-q", worktree.string(), "-b", "feature/prep", "main"});
  fs::remove_all(worktree / ".korvane");
  fs::create_directory_symlink(r.repo / ".korvane", worktree / ".korvane");
  for (auto _ : state) {
    if (!worktree::install_worktree_excludes(worktree, {})) state.SkipWithError("excludes failed");
  }
  fs::remove(worktree / ".korvane");
  git(r.repo, {"worktree", "remove", "--force", worktree.string()});
}
BENCHMARK(BM_PrepareOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

// A task worktree as the product makes it: branch, checkout, .korvane link,
// skip-worktree marking, excludes and the asset check. The removal is not timed.
void BM_CreateWorktree(benchmark::State& state) {
  Repository& r = repository();
  for (auto _ : state) {
    const std::string id = "c" + std::to_string(++r.counter);
    if (!worktree::create_worktree(r.repo, id, "main", std::nullopt, {})) state.SkipWithError("create failed");
    state.PauseTiming();
    (void)worktree::remove_worktree(r.repo, id, {.delete_branch = true, .limits = worktree::GitTimeLimits{}});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateWorktree)->Unit(benchmark::kMillisecond)->Iterations(5);

// One base commit pulled into a task worktree that has a commit of its own:
// lock, counts, a fetch that finds no origin, the in-memory merge and the one
// rewrite of the worktree.
void BM_SyncWorktreeWithBase(benchmark::State& state) {
  Repository& r = repository();
  const std::string id = "sync";
  if (!worktree::create_worktree(r.repo, id, "main", std::nullopt, {})) {
    state.SkipWithError("create failed");
    return;
  }
  const fs::path worktree = r.repo / ".korvane-worktrees" / id;
  // A commit of its own makes the task branch diverge from main, so a sync has to merge and cannot
  // simply fast-forward.
  write(worktree / "src" / "task.txt", "task work\n");
  git(worktree, {"add", "--", "src/task.txt"});
  git(worktree, {"commit", "-q", "-m", "task work"});
  // No checkout may have main as its branch while the loop moves that ref, or its index and files
  // would fall out of step with it.
  git(r.repo, {"checkout", "-q", "--detach"});
  for (auto _ : state) {
    state.PauseTiming();
    // A base commit made through a scratch index, so no checkout is touched.
    const std::string base_branch = r.task_branch();
    // The new commit's parent is main's old tip, so the base gains exactly one commit per
    // iteration.
    git(r.repo, {"update-ref", "refs/heads/main", git(r.repo, {"rev-parse", "refs/heads/feature/" + base_branch})});
    state.ResumeTiming();
    auto outcome =
        worktree::sync_worktree_with_base(r.repo, id, worktree, "main", {.limits = worktree::GitTimeLimits{}});
    if (!outcome || !std::holds_alternative<worktree::BaseSyncSynced>(*outcome)) state.SkipWithError("sync failed");
  }
  (void)worktree::remove_worktree(r.repo, id, {.delete_branch = true, .limits = worktree::GitTimeLimits{}});
  git(r.repo, {"checkout", "-q", "main"});
}
BENCHMARK(BM_SyncWorktreeWithBase)->Unit(benchmark::kMillisecond)->Iterations(10);

// The common case: nothing new on the base, one local count.
void BM_SyncAlreadyUpToDate(benchmark::State& state) {
  Repository& r = repository();
  const std::string id = "uptodate";
  if (!worktree::create_worktree(r.repo, id, "main", std::nullopt, {})) {
    state.SkipWithError("create failed");
    return;
  }
  const fs::path worktree = r.repo / ".korvane-worktrees" / id;
  for (auto _ : state) {
    auto outcome =
        worktree::sync_worktree_with_base(r.repo, id, worktree, "main", {.limits = worktree::GitTimeLimits{}});
    // A sync that really merged is an error here too, since it would time a different path.
    if (!outcome || !std::holds_alternative<worktree::BaseSyncAlreadyUpToDate>(*outcome)) {
      state.SkipWithError("sync failed");
    }
  }
  (void)worktree::remove_worktree(r.repo, id, {.delete_branch = true, .limits = worktree::GitTimeLimits{}});
}
BENCHMARK(BM_SyncAlreadyUpToDate)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
