// The running jobs per application state, held by the state's address.
#include "commands/project/opening_jobs.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "commands/project/project_services.h"
#include "store/state/state.h"

namespace korvane::commands::project {
namespace {

std::mutex jobs_mutex;

// Not kept in the state: a job holds its state, and the last holder's release
// on the job's own thread would then have the thread join itself. A finished
// job's thread stays until the next start or end of its state joins it; while
// it runs it holds its state, so no other state takes that address.
std::map<const state::AppState*, std::map<std::string, std::jthread>>& running_jobs() {
  static std::map<const state::AppState*, std::map<std::string, std::jthread>> jobs;
  return jobs;
}

// Kept in the state (under jobs_mutex), so that a later state at the same address starts open.
struct ClosedForExit {
  bool closed = false;
};

void stop_and_join(std::vector<std::jthread> jobs) {
  for (auto& job : jobs) job.request_stop();
  for (auto& job : jobs)
    if (job.joinable()) job.join();
}

std::vector<std::jthread> take_jobs(state::AppState& state, const std::string* name) {
  std::vector<std::jthread> taken;
  auto found = running_jobs().find(&state);
  if (found == running_jobs().end()) return taken;
  for (auto job = found->second.begin(); job != found->second.end();) {
    if (name && job->first != *name) {
      ++job;
      continue;
    }
    taken.push_back(std::move(job->second));
    job = found->second.erase(job);
  }
  if (found->second.empty()) running_jobs().erase(found);
  return taken;
}

}  // namespace

bool start_opening_job(state::AppState& state, const std::string& name, std::function<void(std::stop_token)> job) {
  std::vector<std::jthread> last;
  {
    std::lock_guard held(jobs_mutex);
    last = take_jobs(state, &name);
  }
  // Outside the lock: a job may be waiting on a lock that another opening holds.
  stop_and_join(std::move(last));
  std::unique_lock held(jobs_mutex);
  if (state.kept.get<ClosedForExit>().closed) return false;
  try {
    running_jobs()[&state][name] = std::jthread(job);
    return true;
  } catch (const std::system_error& error) {
    held.unlock();
    warn_step("Failed to start " + name + " thread", error.what());
    job(std::stop_token());
    return true;
  }
}

void end_opening_jobs(state::AppState& state) {
  std::vector<std::jthread> jobs;
  {
    std::lock_guard held(jobs_mutex);
    jobs = take_jobs(state, nullptr);
  }
  stop_and_join(std::move(jobs));
}

void close_opening_jobs_for_exit(state::AppState& state) {
  {
    std::lock_guard held(jobs_mutex);
    state.kept.get<ClosedForExit>().closed = true;
  }
  end_opening_jobs(state);
}

bool wait_unless_stopped(const std::stop_token& stop, std::chrono::milliseconds delay) {
  if (const auto wait = ScopedOpeningJobWait::installed()) return (*wait)(stop, delay);
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock held(mutex);
  (void)woken.wait_for(held, stop, delay, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace korvane::commands::project
