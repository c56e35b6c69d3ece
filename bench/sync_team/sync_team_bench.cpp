// What a busy team costs the machine and how long it takes to agree: three
// back ends (each its own clone, home folder and git identity) do random work
// from a fixed seed on one bare remote, syncing when told to, then sync in
// rounds until every builder and the remote hold every task and note.
// A collaborator using plain git amends and force-pushes origin's tip twice
// and force-adds run files in between. Printed: git processes per minute per
// builder during the work, and the time and rounds to converge (nothing
// missing or doubled, no builder diverged, no run file on the remote).
// Run: korvane-sync-team-bench [steps] [seed] [sync_every]  (defaults 300 56 10)
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "git/sync/orchestrator_handle.h"
#include "git/sync/status_cell.h"
#include "records/sync/sync_status.h"
#include "git/sync_team/team_scenario.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A git in front of the real one that appends each call's arguments to a log,
// so the processes of each builder (`-C <its checkout>`) can be counted.
fs::path install_counting_git(const fs::path& root, const fs::path& log) {
  std::string real = "git";
  for (const char* candidate : {"/usr/bin/git", "/usr/local/bin/git", "/bin/git"}) {
    if (::access(candidate, X_OK) == 0) {
      real = candidate;
      break;
    }
  }
  const fs::path folder = root / "counting-git";
  fs::create_directories(folder);
  std::ofstream(folder / "git") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log.string() << "'\nexec " << real
                                << " \"$@\"\n";
  fs::permissions(folder / "git", fs::perms::owner_all);
  return folder;
}

std::map<std::string, long> calls_per_builder(const fs::path& log, const korvane::sync_team::Team& team) {
  std::map<std::string, long> counts;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    for (const auto& builder : team.builders()) {
      const std::string marker = "-C " + builder.checkout.string();
      const auto at = line.find(marker);
      if (at != std::string::npos && (at + marker.size() == line.size() || line[at + marker.size()] == ' ')) {
        ++counts[builder.name];
      }
    }
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 300;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 56u;
  const int sync_every = argc > 3 ? std::atoi(argv[3]) : 10;
  std::string pattern = (fs::temp_directory_path() / "korvane-team-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path root = fs::canonical(pattern);
  const fs::path log = root / "git-calls.log";
  const char* inherited = std::getenv("PATH");
  const std::string path = install_counting_git(root, log).string() + ":" + (inherited ? inherited : "");
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  ::setenv("GIT_TERMINAL_PROMPT", "0", 1);

  int status = 0;
  {
    korvane::sync_team::Team team;
    if (auto failed = korvane::sync_team::Team::set_up(team, root, 3)) {
      std::fprintf(stderr, "set-up failed: %s\n", failed->c_str());
      return 1;
    }
    const auto before = calls_per_builder(log, team);
    const Clock::time_point started = Clock::now();
    // Two rewrites of origin's tip by a collaborator (amend and force-push),
    // and their force-added run files between them.
    if (auto failed = team.work({.seed = seed,
                                 .steps = steps,
                                 .sync_every = sync_every,
                                 .create_percent = 35,
                                 .rewrite_after = {steps / 3, 2 * steps / 3},
                                 .force_add_after = {steps / 2}})) {
      std::fprintf(stderr, "work failed: %s\n", failed->c_str());
      return 1;
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - started).count() / 60.0;
    const auto after = calls_per_builder(log, team);
    std::printf("work: %d steps, %zu tasks, %zu notes in %.1f s\n", steps, team.task_count(), team.note_count(),
                minutes * 60.0);
    for (const auto& builder : team.builders()) {
      const long calls = after.count(builder.name) ? after.at(builder.name) : 0;
      const long earlier = before.count(builder.name) ? before.at(builder.name) : 0;
      std::printf("%s: %ld git processes, %.1f per minute\n", builder.name.c_str(), calls - earlier,
                  minutes > 0 ? (calls - earlier) / minutes : 0.0);
    }

    const Clock::time_point converging = Clock::now();
    int rounds = 0;
    std::size_t left = 0;
    for (; rounds < 12; ++rounds) {
      left = team.differences().size();
      if (left == 0) break;
      if (auto failed = team.sync_round()) {
        std::fprintf(stderr, "sync round failed: %s\n", failed->c_str());
        return 1;
      }
    }
    left = team.differences().size();
    const double seconds = std::chrono::duration<double>(Clock::now() - converging).count();
    if (left == 0) {
      std::printf("converged after %d rounds in %.1f s\n", rounds, seconds);
    } else {
      std::printf("not converged after %d rounds (%.1f s): %zu differences\n", rounds, seconds, left);
      const auto differences = team.differences();
      std::size_t shown = 0;
      for (const auto& line : differences) {
        const bool lack = line.find(" lacks ") != std::string::npos;
        if (lack && shown >= 6) continue;
        if (lack) ++shown;
        std::printf("  %s\n", line.c_str());
      }
      for (const auto& builder : team.builders()) {
        if (auto status = korvane::sync::sync_status_snapshot(*builder.orchestrator->status())) {
          std::printf("  %s: %s\n", builder.name.c_str(), korvane::records::serialize_sync_status(*status).c_str());
        }
      }
      status = 1;
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
