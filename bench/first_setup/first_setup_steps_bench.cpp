// Each step of setting up a fresh repository, timed on a generated git checkout
// with a bare origin: the scan, the steps of initialisation in their order, the
// initialisation command as a whole (which leaves the scan to the background,
// timed here to its end event) and the next opening. Not a test: it prints figures.
//   korvane-first-setup-steps-bench [folders] [files per folder] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "agents/mcp_config/port_file.h"
#include "commands/project/init_korvane.h"
#include "commands/project/open_project.h"
#include "commands/project/project_services.h"
#include "commands/project/repository_scan_job.h"
#include "store/config/agent_cli_permissions.h"
#include "store/config/project_scaffold.h"
#include "agents/mcp_consent/claude_user_settings.h"
#include "platform/headless/headless_shell.h"
#include "git/presence/presence_heartbeat.h"
#include "knowledge/project_setup/finish_project_init.h"
#include "knowledge/project_knowledge/project_scan.h"
#include "store/state/state.h"
#include "pipeline/stage_pipeline/task_readme/task_readme.h"
#include "store/app_services/services.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;
using Clock = std::chrono::steady_clock;

void run(const std::string& command) {
  // A failed preparation ends the program, since figures taken on a half-made checkout would mean
  // nothing.
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Needs at least one folder: the loop is what creates the repository's directory, and git cannot
// enter it otherwise.
fs::path make_repository(const fs::path& work, int folders, int per_folder) {
  const fs::path repo = work / "project";
  for (int folder = 0; folder < folders; ++folder) {
    // Spreads the folders in groups of 50, so that none holds thousands of entries: folder 120 is
    // src/m2/d120, and the default 2000 folders make 40 groups.
    const fs::path dir = repo / "src" / ("m" + std::to_string(folder / 50)) / ("d" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < per_folder; ++file) {
      std::ofstream(dir / ("f" + std::to_string(file) + ".ts")) << "export const v = " << folder << ";\n";
    }
  }
  std::ofstream(repo / "package.json") << R"({"dependencies":{"react":"18"},"devDependencies":{"typescript":"5"}})";
  const std::string q = "'" + repo.string() + "'";
  // The commit takes its author from .gitconfig in HOME, so main must have set both up before this
  // call. The bare origin is registered as a remote by its path, but nothing is pushed to it.
  run("git init -q --bare '" + (work / "origin.git").string() + "' && git -C " + q + " init -q -b main && git -C " + q +
      " add -A && git -C " + q + " commit -qm start && git -C " + q + " remote add origin '" +
      (work / "origin.git").string() + "'");
  return repo;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Looks through what the shell has recorded so far for a scan event whose payload lacks the quoted
// word "running". Whatever other state it carries counts as the end, so a scan that ends in
// another way than success stops the wait too.
bool scan_ended(platform::HeadlessShell& shell) {
  for (const auto& emit : shell.emits()) {
    if (emit.event == commands::project::kRepositoryScanEvent &&
        emit.payload_json.find("\"running\"") == std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int per_folder = argc > 2 ? std::atoi(argv[2]) : 10;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  std::map<std::string, std::vector<double>> figures;
  // The map sorts its keys by name, so the order in which the steps were first seen is kept apart
  // for the printed table.
  std::vector<std::string> order;
  auto record = [&](const std::string& step, double ms) {
    // Must come before the next line, whose lookup creates the entry and would make each step look
    // known.
    if (!figures.contains(step)) order.push_back(step);
    figures[step].push_back(ms);
  };
  // For steps that are finished when their call returns. Work with a later end is timed by hand
  // and handed to record.
  auto timed = [&](const std::string& step, const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    record(step, ms_since(start));
  };

  // Each round builds its own checkout, home and states, so no round finds files that an earlier
  // one set up.
  for (int round = 0; round < runs; ++round) {
    // mkdtemp overwrites the X's in place, so this is a writable array, declared inside the loop
    // to give each round a fresh pattern.
    char pattern[] = "/tmp/korvane-first-setup-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    const fs::path home = work / "home";
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
    // Git finds this through the HOME just set, and so does the commit in make_repository. The
    // builder's own settings are neither read for it nor changed.
    std::ofstream(home / ".gitconfig") << "[user]\n\tname = Bench\n\temail = bench@example.invalid\n";
    const fs::path repo = make_repository(work, folders, per_folder);

    // The steps one by one, in initialisation's order, on a copy of the checkout.
    const fs::path steps = work / "steps";
    // The steps write into this copy, which leaves the original without a .korvane folder for the
    // commands timed in the second block.
    run("cp -a '" + repo.string() + "' '" + steps.string() + "'");
    {
      // The block ends this state and shell before the second block creates its own, so the
      // commands do not start from what the steps have loaded.
      auto state = state::AppState::create();
      auto shell = std::make_shared<platform::HeadlessShell>(state);
      platform::AppHandlePtr app = shell;
      // Comes first, while the copy still has no .korvane folder and nothing has scanned it.
      timed("scan_project (fresh folder)",
            [&] { (void)project_knowledge::scan_project(steps, state->services()->git_time_limits); });
      // Run separately to show git's share, so its time is not contained in the figure above. It
      // includes starting a shell, and it comes after the scan has already touched the files.
      timed("  of it: git status --porcelain",
            [&] { run("git -C '" + steps.string() + "' status --porcelain > /dev/null"); });
      // The README and port file steps are given this folder, so it has to exist before them.
      timed("create + scaffold .korvane/", [&] {
        fs::create_directories(steps / ".korvane");
        (void)config::scaffold_korvane_dir(steps / ".korvane");
      });
      timed("regenerate README", [&] { task_store::regenerate_readme(*state, steps / ".korvane"); });
      timed("set_repo_path", [&] { (void)state->set_repo_path(steps); });
      timed("start_presence", [&] { presence::start_presence(*state, steps); });
      // This call is passed no path, unlike its neighbours; the state was given the repository two
      // steps earlier.
      timed("start watchers", [&] { commands::project::start_project_watchers(app, *state); });
      timed("port file", [&] { agent_mcp_config::write_port_file_if_server(*state, steps / ".korvane"); });
      timed("agent CLI permission grant", [&] { commands::project::grant_agent_cli_permissions(steps); });
      timed("user agent CLI settings", [&] {
        (void)mcp_consent::ensure_skip_dangerous_mode_prompt(home);
        (void)config::accept_claude_trust_dialog(home, steps);
      });
      // The set-up it then starts runs in the background, beyond the command.
      timed("finish_project_init (.gitignore)", [&] { project_setup::keep_project_folders_out_of_git(steps, {}); });
      (void)state->stop_watcher();
      // The watcher and the presence are stopped while the folder still exists, as it is removed
      // at the end of the round.
      presence::stop_presence(*state);
    }

    // The commands as the page calls them on the first set-up.
    {
      auto state = state::AppState::create();
      auto shell = std::make_shared<platform::HeadlessShell>(state);
      platform::AppHandlePtr app = shell;
      timed("open_project (no .korvane/)", [&] { (void)commands::project::open_project(app, *state, repo.string()); });
      // Two figures share this start, so timed does not fit. The second contains the first: an
      // answer after 40 ms and a scan ending 260 ms later are recorded as 40 and 300.
      const auto start = Clock::now();
      (void)commands::project::init_korvane(app, *state, repo.string());
      record("init_korvane (answers)", ms_since(start));
      // Each turn runs the shell's pending work before looking for the end event. The loop also
      // ends if run_pending gives a negative number. The sleep makes the figure coarse by about a
      // millisecond.
      while (shell->run_pending() >= 0 && !scan_ended(*shell))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      record("  its background scan ended", ms_since(start));
      // Left out of the timing, and done on the same state that the next opening then uses.
      commands::project::forget_last_opened_project(*state);
      timed("open_project (next opening)", [&] { (void)commands::project::open_project(app, *state, repo.string()); });
      (void)state->stop_watcher();
      presence::stop_presence(*state);
    }
    fs::remove_all(work);
  }

  std::printf("repository: %d folders x %d files; %d runs; median ms (each run)\n", folders, per_folder, runs);
  for (const auto& step : order) {
    // Only the copy is sorted, so the single values can be printed in the order of the runs. Five
    // runs give the third smallest as the median; an even number gives the upper of the middle
    // two.
    auto values = figures[step];
    auto sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-36s %8.1f  :", step.c_str(), sorted[sorted.size() / 2]);
    for (double value : values) std::printf(" %.1f", value);
    std::printf("\n");
  }
  return 0;
}
