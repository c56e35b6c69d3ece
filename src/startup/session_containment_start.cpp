// The reaper and guardian set-up and the sweep of what earlier runs left.
#include "startup/session_containment_start.h"

#include <cstdio>
#include <map>
#include <system_error>

#include "base/logging/log.h"
#include "platform/dirs.h"
#include "platform/containment/own_children.h"
#include "platform/containment/run_guardian.h"
#include "platform/containment/run_marks.h"
#include "platform/containment/session_containment.h"
#include "startup/leftover_agent_files.h"

namespace korvane::startup {
namespace {

namespace fs = std::filesystem;

// The processes that carry the mark of a run that has provably ended: what a
// guardian lost together with its application (the out-of-memory killer)
// could not end. Only this user's, and only where the mark's pid is read in
// the namespace and boot that gave it: a run in a container or a sandbox
// beside this one is another namespace's, however its pid reads here. How
// many were ended.
std::size_t end_processes_of_ended_runs() {
  std::map<std::string, bool> over;
  auto ended_run = [&](pid_t pid, const platform::MarkedProcess& process) {
    if (process.run.empty() || process.run == platform::own_run_mark() || !platform::owned_by_this_user(process))
      return false;
    auto run = platform::parse_run_mark(process.run);
    // A mark of an older version proves an ended run only for a carrier in this namespace.
    if (!run) return false;
    if (!run->pid_namespace) return platform::run_is_over(*run, pid);
    auto known = over.find(process.run);
    if (known == over.end()) known = over.emplace(process.run, platform::run_is_over(*run)).first;
    return known->second;
  };
  return platform::end_marked_processes_where(ended_run);
}

void warn(ContainmentFindings& findings, std::string text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  findings.warnings.push_back(std::move(text));
}

}  // namespace

ContainmentFindings contain_terminal_sessions(ContainmentOptions options) {
  if (!options.records) options.records = platform::user_private_subdir("sessions");
  ContainmentFindings findings;
  if (options.guard_this_run) {
    if (!platform::become_subreaper())
      std::fprintf(stderr, "Warning: the application could not become a child subreaper\n");
    platform::set_run_guardian_log([](bool trouble, const std::string& text) {
      constexpr std::string_view target = "korvane_lib::platform::run_guardian";
      if (trouble) {
        logging::log_warn(target, "[guardian] " + text);
      } else {
        logging::log_info(target, "[guardian] " + text);
      }
    });
    if (auto guardian = platform::start_run_guardian(options.launcher); !guardian)
      std::fprintf(stderr, "Warning: %s\n", guardian.error().c_str());
  }
  // The launcher is this process's own executable, also once an update has
  // replaced the file on disk.
  platform::use_session_reaper(platform::SessionReaperSetup{.launcher = options.launcher, .records = options.records});
  platform::SweepReport report;
  if (options.records) {
    std::error_code error;
    const fs::path program = fs::read_symlink(options.launcher, error);
    for (auto& ended : platform::end_leftover_sessions(*options.records, error ? options.launcher : program)) {
      // A record whose session had ended (a quit that did not wait for every
      // reap) is only cleared.
      if (ended.processes_killed == 0) continue;
      warn(findings, "Warning: a terminal session of an earlier run (reaper " + std::to_string(ended.reaper) +
                         ") was left behind; " + std::to_string(ended.processes_killed) +
                         " of its processes still ran and were ended");
      report.sessions.push_back(std::move(ended));
    }
  }
  findings.sessions_ended = report.sessions.size();
  findings.run_processes_ended = end_processes_of_ended_runs();
  if (findings.run_processes_ended > 0)
    warn(findings, "Warning: " + std::to_string(findings.run_processes_ended) +
                       " processes started by an earlier run that had ended still ran and were ended");
  report.run_processes_ended = findings.run_processes_ended;
  findings.agent_files_removed =
      remove_agent_files_of_ended_runs(options.agent_file_folders.value_or(agent_file_folders()));
  if (!report.sessions.empty() || report.run_processes_ended > 0) platform::keep_sweep_report(std::move(report));
  return findings;
}

}  // namespace korvane::startup
