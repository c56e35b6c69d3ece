// What the reaper costs a remote git call: fetches from a bare remote on disk,
// each run once under a reaper of its own (as every remote call runs) and once
// without, taken in turns within one run so that both meet the same load.
// Printed: per kind the median, mean and 90th percentile of the wall time, the
// processor time the call's processes took (user and system, the reaper's
// included), and the load average before and after.
// Run: korvane-contained-fetch-bench [fetches] [launcher]
//   (defaults 200, and the korvane launcher beside this program)
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "../sample_figures.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/timed_git.h"
#include "platform/containment/session_containment.h"

namespace {

using korvane::bench::Figures;
using korvane::bench::figures;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using korvane::worktree::GitCall;

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

bool git(const fs::path& folder, std::vector<std::string> args) {
  auto out = korvane::worktree::run_git_call(
      {.folder = folder, .args = std::move(args), .limits = korvane::worktree::GitTimeLimits{}});
  if (!out || !out->ok()) {
    std::fprintf(stderr, "git failed: %s\n", out ? out->err().c_str() : out.error().c_str());
    return false;
  }
  return true;
}

// User and system time of every process of ours waited for so far.
double children_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + time.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  const int fetches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const fs::path launcher = argc > 2 ? fs::path(argv[2]) : fs::canonical("/proc/self/exe").parent_path() / "korvane";
  if (::access(launcher.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no launcher at %s (give its path)\n", launcher.c_str());
    return 2;
  }
  korvane::platform::use_session_reaper(korvane::platform::SessionReaperSetup{.launcher = launcher});

  std::string pattern = (fs::temp_directory_path() / "korvane-contained-fetch-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path remote = root / "remote.git";
  const fs::path work = root / "work";
  fs::create_directories(work);
  std::ofstream(work / "file.txt") << "content\n";
  const bool ready =
      git(root, {"init", "--quiet", "--bare", remote.string()}) && git(work, {"init", "--quiet", "-b", "main"}) &&
      git(work, {"add", "file.txt"}) &&
      git(work, {"-c", "user.name=b", "-c", "user.email=b@example.com", "commit", "--quiet", "-m", "one"}) &&
      git(work, {"remote", "add", "origin", remote.string()}) && git(work, {"push", "--quiet", "origin", "main"});
  if (!ready) return 1;

  std::vector<double> contained, plain;
  double contained_cpu = 0, plain_cpu = 0;
  const std::string load_before = load_average();
  for (int round = 0; round < fetches; ++round) {
    // Turn about, and which goes first changes each round, so neither kind always meets a warmer cache.
    for (int turn = 0; turn < 2; ++turn) {
      const bool reaped = (round + turn) % 2 == 0;
      GitCall call{
          .folder = work, .args = {"fetch", "--quiet", "origin"}, .limits = korvane::worktree::GitTimeLimits{}};
      const double cpu_before = children_cpu_ms();
      const auto began = Clock::now();
      auto out = reaped ? korvane::worktree::run_remote_git(call)
                        : korvane::worktree::run_git_call({.folder = work,
                                                           .args = call.args,
                                                           .env = {{"GIT_TERMINAL_PROMPT", "0"}},
                                                           .time_limit = korvane::worktree::kRemoteGitTimeLimit,
                                                           .limits = call.limits});
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
      (reaped ? contained_cpu : plain_cpu) += children_cpu_ms() - cpu_before;
      if (!out || !out->ok()) {
        std::fprintf(stderr, "fetch failed: %s\n", out ? out->err().c_str() : out.error().c_str());
        return 1;
      }
      (reaped ? contained : plain).push_back(ms);
    }
  }
  const std::string load_after = load_average();
  std::error_code ignored;
  fs::remove_all(root, ignored);

  const Figures with = figures(contained);
  const Figures without = figures(plain);
  std::printf("%d fetches of each kind from a bare remote on disk (load %s before, %s after)\n", fetches,
              load_before.c_str(), load_after.c_str());
  const double with_cpu = contained_cpu / fetches;
  const double without_cpu = plain_cpu / fetches;
  std::printf("%-22s %9s %9s %9s %9s\n", "", "median ms", "mean ms", "p90 ms", "cpu ms");
  std::printf("%-22s %9.2f %9.2f %9.2f %9.2f\n", "under a reaper", with.median, with.mean, with.p90, with_cpu);
  std::printf("%-22s %9.2f %9.2f %9.2f %9.2f\n", "without", without.median, without.mean, without.p90, without_cpu);
  std::printf("%-22s %9.2f %9.2f %9.2f %9.2f\n", "the reaper's cost", with.median - without.median,
              with.mean - without.mean, with.p90 - without.p90, with_cpu - without_cpu);
  return 0;
}
