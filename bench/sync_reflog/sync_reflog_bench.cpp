// What the age of a clone costs a sync: two clones of one bare remote, one
// fresh and one whose origin/<base> reflog holds a few weeks of fetches (400
// entries by default), each with a project-folder commit of its own to publish
// while another builder's waits on the remote, so every sync pulls, heals and
// pushes. The syncs are taken in turns, the order swapped each round, so both
// meet the same load. Printed: per clone the median, mean and 90th percentile
// of a sync's wall time, the ratio of the medians, and the load average before
// and after.
// Run: korvane-sync-reflog-bench [rounds] [reflog_entries]  (defaults 15 400)
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../sample_figures.h"
#include "git/sync/pull_cycle.h"
#include "git/sync/push_cycle.h"
#include "git/sync/status_cell.h"
#include "git/sync/sync_cycle.h"
#include "git/worktree/git_runner.h"

namespace {

using korvane::bench::Figures;
using korvane::bench::figures;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first field of /proc/loadavg, kept as text because it is only printed; it is empty if the
// file can't be read.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

// git in `folder`; its trimmed output, or none after printing why it failed.
std::optional<std::string> git(const fs::path& folder, std::vector<std::string> args,
                               std::optional<std::string> input = std::nullopt) {
  // A command that succeeds and prints nothing still gives a filled optional holding "", so
  // callers can chain quiet commands such as add or config with && and stop at the first failure.
  auto out = korvane::worktree::run_git_call({.folder = folder,
                                              .args = std::move(args),
                                              .input = std::move(input),
                                              .limits = korvane::worktree::GitTimeLimits{}});
  // Two failures end here: the call gave no result, so the text is in error(), or git ran and did
  // not succeed, so the text is what it wrote to its error output.
  if (!out || !out->ok()) {
    std::fprintf(stderr, "git failed: %s\n", out ? out->err().c_str() : out.error().c_str());
    return std::nullopt;
  }
  return out->out();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Because of `add -A` the commit takes every change in the checkout, not just `path`; files
// written beforehand go in with it. Git refuses an empty commit, so the text or path has to be new
// each time.
bool commit_file(const fs::path& checkout, const std::string& path, const std::string& text) {
  write_file(checkout / path, text);
  return git(checkout, {"add", "-A"}) && git(checkout, {"commit", "-q", "-m", "chore(korvane): " + path});
}

// Set in the clone's own config, so commits work without a user-wide identity and a user-wide
// signing setting can't slow or block them.
bool identify(const fs::path& checkout, const std::string& name) {
  return git(checkout, {"config", "user.name", name}) &&
         git(checkout, {"config", "user.email", name + "@korvane.invalid"}) &&
         git(checkout, {"config", "commit.gpgsign", "false"});
}

// `entries` more fetches in the clone's origin/main reflog, each a fast-forward
// by one commit of a chain the remote holds, as weeks of polls leave them.
bool age_reflog(const fs::path& peer, const fs::path& clone, int entries) {
  std::string tip = git(peer, {"rev-parse", "HEAD"}).value_or("");
  const std::string tree = git(peer, {"rev-parse", "HEAD^{tree}"}).value_or("");
  if (tip.empty() || tree.empty()) return false;
  // The chain begins with the commit already on main, so 400 entries make 401 hashes and 400
  // old-to-new steps.
  std::vector<std::string> chain = {tip};
  for (int entry = 0; entry < entries; ++entry) {
    // commit-tree reuses the same tree and touches neither index nor checkout, which keeps
    // hundreds of commits cheap. Each has the previous one as parent, so every step is a
    // fast-forward.
    auto made = git(peer, {"commit-tree", tree, "-p", chain.back(), "-m", "poll " + std::to_string(entry)});
    if (!made) return false;
    chain.push_back(*made);
  }
  // The whole chain travels in one push and one fetch. The clone must hold these commits before
  // the log names them, otherwise its reflog would point at objects it lacks.
  if (!git(peer, {"update-ref", "refs/heads/main", chain.back()}) || !git(peer, {"reset", "-q", "--hard"}) ||
      !git(peer, {"push", "-q", "origin", "main"}) || !git(clone, {"fetch", "-q", "origin"}) ||
      !git(clone, {"merge", "-q", "--ff-only", "origin/main"})) {
    return false;
  }
  std::ofstream log(clone / ".git/logs/refs/remotes/origin/main", std::ios::app);
  long at = 1767225600;
  // Each line is in git's reflog format: old hash, new hash, identity, seconds, zone, a tab and
  // the message. A line's old hash is the new hash of the line before, and times rise by one
  // second.
  for (std::size_t step = 1; step < chain.size(); ++step) {
    log << chain[step - 1] << ' ' << chain[step] << " Bench <bench@korvane.invalid> " << at++
        << " +0000\tfetch origin: fast-forward\n";
  }
  return static_cast<bool>(log);
}

}  // namespace

int main(int argc, char** argv) {
  // Clamped to at least 1, since figures() needs a sample; atoi turns text that isn't a number
  // into 0, which becomes 1 here.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const int entries = argc > 2 ? std::max(1, std::atoi(argv[2])) : 400;
  std::string pattern = (fs::temp_directory_path() / "korvane-sync-reflog-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside `pattern` itself, so the path can be taken from it only
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path origin = root / "origin.git";
  const fs::path seed = root / "seed";
  const fs::path peer = root / "peer";
  const fs::path fresh = root / "fresh";
  const fs::path old = root / "old";
  bool ready = git(root, {"init", "-q", "--bare", "-b", "main", origin.string()}) &&
               git(root, {"init", "-q", "-b", "main", seed.string()}) && identify(seed, "seed");
  if (ready) {
    // These two files are left uncommitted until commit_file below sweeps them into the seed's
    // single commit with the task.
    write_file(seed / ".korvane/config.yaml", "defaults:\n  base_branch: main\n");
    write_file(seed / "src/app.txt", "one\n");
    ready = commit_file(seed, ".korvane/tasks/t1/task.md", "# t1\n") &&
            git(seed, {"remote", "add", "origin", origin.string()}) && git(seed, {"push", "-q", "origin", "main"});
  }
  for (const auto& [clone, name] : {std::pair{peer, "peer"}, std::pair{fresh, "fresh"}, std::pair{old, "old"}}) {
    ready = ready && git(root, {"clone", "-q", origin.string(), clone.string()}) && identify(clone, name);
  }
  // The fresh clone takes the same chain in a single pull, so both clones hold the same history
  // and differ in the length of their reflogs.
  ready = ready && age_reflog(peer, old, entries) && git(fresh, {"pull", "-q", "--ff-only", "origin", "main"});
  if (!ready) {
    fs::remove_all(root);
    return 1;
  }

  auto auto_push = std::make_shared<std::atomic<bool>>(true);
  auto cycle_of = [&](const fs::path& clone) {
    return korvane::sync::SyncCycle{
        .root = clone,
        .project_folder = clone / ".korvane",
        .base = "main",
        .status = korvane::sync::make_sync_status_cell(clone / ".korvane", std::string("main")),
        .app = nullptr,
        .timing = {.local_limits = korvane::worktree::GitTimeLimits{}},
        .auto_push = auto_push};
  };
  const korvane::sync::SyncCycle fresh_cycle = cycle_of(fresh);
  const korvane::sync::SyncCycle old_cycle = cycle_of(old);
  std::vector<double> fresh_ms;
  std::vector<double> old_ms;
  const std::string load_before = load_average();
  for (int round = 0; round < rounds; ++round) {
    const std::string n = std::to_string(round);
    // Brings in what both clones pushed in the round before; without it the peer's push would not
    // be a fast-forward.
    git(peer, {"pull", "-q", "--ff-only", "origin", "main"});
    if (!commit_file(peer, ".korvane/tasks/p" + n + "/task.md", "# peer " + n + "\n") ||
        !git(peer, {"push", "-q", "origin", "main"})) {
      return 1;
    }
    // Whoever goes second also pulls the commit the first has just pushed, so swapping on odd
    // rounds shares out that extra work. Each cycle is paired with its own sample list, so the
    // swap can't mix up the times.
    std::vector<std::pair<const korvane::sync::SyncCycle*, std::vector<double>*>> turns = {{&fresh_cycle, &fresh_ms},
                                                                                           {&old_cycle, &old_ms}};
    if (round % 2 == 1) std::swap(turns[0], turns[1]);
    for (auto& [cycle, samples] : turns) {
      // The clone's folder name and the round make the path unique, such as
      // .korvane/tasks/old3/task.md, so builders never edit the same file. The commit is made
      // before the clock starts.
      if (!commit_file(cycle->root, ".korvane/tasks/" + cycle->root.filename().string() + n + "/task.md", "# " + n))
        return 1;
      const auto start = Clock::now();
      korvane::sync::run_pull_cycle(*cycle, "trigger_sync");
      (void)korvane::sync::run_push_cycle(*cycle, "trigger_sync");
      samples->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  const std::string load_after = load_average();
  // Counted after the rounds, so the printed figure is what the reflog really holds, including
  // entries the clone's own fetches added, and can exceed the number asked for.
  const std::string reflog = git(old, {"reflog", "show", "--format=%H", "refs/remotes/origin/main"}).value_or("");
  // The output is trimmed, so its last line has no newline: three entries give two newlines plus
  // one, and empty output gives 0.
  const long old_entries = std::count(reflog.begin(), reflog.end(), '\n') + (reflog.empty() ? 0 : 1);
  // With the default 15 rounds the median is the sorted sample at index 7 and the 90th percentile
  // the one at 15 * 9 / 10 = 13.
  const Figures a = figures(fresh_ms);
  const Figures b = figures(old_ms);
  std::printf("sync of a fresh clone            median %.1f ms  mean %.1f ms  p90 %.1f ms\n", a.median, a.mean, a.p90);
  std::printf("sync at %ld origin reflog entries  median %.1f ms  mean %.1f ms  p90 %.1f ms\n", old_entries, b.median,
              b.mean, b.p90);
  // A ratio above 1 means the clone with the long reflog synced more slowly.
  std::printf("ratio of the medians %.2f   (rounds %d; load average %s before, %s after; %u cores)\n",
              b.median / a.median, rounds, load_before.c_str(), load_after.c_str(),
              std::thread::hardware_concurrency());
  std::error_code ignored;
  // The error_code form doesn't throw, so a folder that can't be removed doesn't spoil a finished
  // run.
  fs::remove_all(root, ignored);
  return 0;
}
