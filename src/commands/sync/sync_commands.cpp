// The sync commands: requests queued on the running orchestrator (each answers
// at once), its status and log, the offline override, the push reminder's
// snooze, and the readiness checks, which run on a shell worker because they
// wait on the network for seconds.
#include "commands/sync/sync_commands.h"

#include <array>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "commands/reply/command_reply.h"
#include "store/config/config_settings.h"
#include "base/logging/log.h"
#include "git/readiness/readiness_checks.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/sync/orchestrator_handle.h"
#include "git/sync/status_cell.h"
#include "git/sync/sync_git.h"
#include "git/sync/sync_log_file.h"

namespace korvane::commands {
namespace {

// Serves the sync commands along two paths. Those in the kSync table are answered in the call
// itself, most of them by locking the orchestrator handle in the application state and queueing
// requests or reading its status. The two readiness commands first collect their inputs into a
// job, which then runs through run_on_worker_or_inline and sends the reply itself. Sharing one
// handle slot means a lock on it should be held briefly and never across the probes.
constexpr std::string_view kTarget = "korvane_lib::commands::sync";
constexpr std::uint32_t kDefaultLogLimit = 50;

using Held = Guarded<std::shared_ptr<sync::SyncOrchestratorHandle>>::Guard;

// Locks the handle slot and returns the guard, so the caller owns the lock for as long as it keeps
// the result. An empty slot becomes the kSyncNotRunning error, which lets callers dereference the
// handle without checking it again.
Result<Held> take_handle(state::AppState& state) {
  auto held = KORVANE_TRY(state.sync_orchestrator.lock_or_fail("sync orchestrator mutex poisoned: "));
  if (!*held) return fail(std::string(kSyncNotRunning));
  return held;
}

// Takes the request by value and moves it into the channel. A refused send becomes an error text
// that includes the channel's own reason.
Result<void> queue(sync::SyncRequestChannel& sender, sync::SyncRequest request) {
  if (auto sent = sender.send(std::move(request)); !sent)
    return fail("sync orchestrator channel closed: " + sent.error());
  return {};
}

// Sends the requests in order to the running orchestrator.
Result<std::string> queue_on_orchestrator(state::AppState& state, std::vector<sync::SyncRequest> requests) {
  // The guard lives through the loop, so one call's requests all go to the same orchestrator. The
  // first refused send ends the loop, and requests sent before it stay queued. Success means
  // queued, not carried out.
  auto held = KORVANE_TRY(take_handle(state));
  for (auto& request : requests) KORVANE_TRY(queue((*held)->sender(), std::move(request)));
  return std::string(kNullAnswer);
}

Result<std::string> trigger_pull(const AreaCall& call) {
  return queue_on_orchestrator(call.state, {sync::PullRequest{"trigger_pull"}});
}

Result<std::string> trigger_push(const AreaCall& call) {
  return queue_on_orchestrator(call.state, {sync::PushRequest{"trigger_push"}});
}

Result<std::string> trigger_sync(const AreaCall& call) {
  // The pull is queued ahead of the push. Both carry the name of this command, which tells them
  // apart from requests made by trigger_pull and trigger_push.
  return queue_on_orchestrator(call.state, {sync::PullRequest{"trigger_sync"}, sync::PushRequest{"trigger_sync"}});
}

// Kept a no-op the front end may rely on: a running cycle is never stopped.
Result<std::string> cancel_sync(const AreaCall& call) {
  logging::log_info(kTarget, "cancel_sync is a no-op: nothing is sent to the orchestrator", {});
  // The empty list sends nothing but still goes through take_handle, so the command fails like its
  // neighbours when sync is not running.
  return queue_on_orchestrator(call.state, {});
}

Result<std::string> get_sync_status(const AreaCall& call) {
  auto held = KORVANE_TRY(take_handle(call.state));
  // A handle can exist without a status, and that case gets the same answer as having no handle.
  if (!(*held)->status()) return fail(std::string(kSyncNotRunning));
  records::SyncStatus status = KORVANE_TRY(sync::sync_status_snapshot(*(*held)->status()));
  return records::serialize_sync_status(status);
}

// Reads the log file directly and takes no handle, so the log can be shown while sync is not
// running.
Result<std::string> get_sync_log(const AreaCall& call) {
  const auto limit = KORVANE_TRY(call.arg<std::optional<std::uint32_t>>("limit"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const std::vector<records::SyncOutcome> entries = sync::read_sync_log(root / ".korvane");
  const std::size_t wanted = limit.value_or(kDefaultLogLimit);
  // Index of the first entry to keep. With 120 entries and the default limit of 50 it is 70, so 70
  // to 119 remain; with 30 entries it is 0. Comparing before subtracting matters because the sizes
  // are unsigned and 30 - 50 would wrap. A limit of 0 gives an empty list.
  const std::size_t first = entries.size() > wanted ? entries.size() - wanted : 0;
  const std::vector<records::SyncOutcome> newest(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end());
  return codec::to_compact(newest);
}

// Stores the override in the project's configuration before telling the orchestrator. A failed
// write therefore queues nothing, while a missing orchestrator leaves the stored setting in place
// and answers with the not-running error.
Result<std::string> set_offline(state::AppState& state, bool enabled) {
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  KORVANE_TRY(config::set_offline_override(root / ".korvane", enabled));
  return queue_on_orchestrator(state, {sync::SetOffline{enabled}});
}

Result<std::string> set_offline_mode(const AreaCall& call) {
  const bool enabled = KORVANE_TRY(call.arg<bool>("enabled"));
  return set_offline(call.state, enabled);
}

// Shares the path of set_offline_mode with the value fixed to true, so it takes no arguments.
Result<std::string> dismiss_onboarding_to_offline(const AreaCall& call) { return set_offline(call.state, true); }

Result<std::string> snooze_push_nudge(const AreaCall& call) {
  const std::uint64_t seconds = KORVANE_TRY(call.arg<std::uint64_t>("seconds"));
  auto held = KORVANE_TRY(take_handle(call.state));
  // A handle without a status has nothing to snooze and is still answered with null, where
  // get_sync_status would report an error.
  if ((*held)->status()) KORVANE_TRY(sync::apply_push_nudge_snooze(*(*held)->status(), seconds));
  return std::string(kNullAnswer);
}

constexpr AreaCommand kSync[] = {
    {"trigger_pull", trigger_pull},           {"trigger_push", trigger_push},
    {"trigger_sync", trigger_sync},           {"cancel_sync", cancel_sync},
    {"get_sync_status", get_sync_status},     {"get_sync_log", get_sync_log},
    {"set_offline_mode", set_offline_mode},   {"dismiss_onboarding_to_offline", dismiss_onboarding_to_offline},
    {"snooze_push_nudge", snooze_push_nudge},
};

// run_readiness_probes: the orchestrator is asked to probe too (its report goes
// to the status); the reply is the command's own run, for the base branch the
// status names.
Result<std::function<void()>> readiness_probes_job(state::AppState& state, const platform::InvokeReply& reply) {
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  std::string base;
  {
    // The inner block releases the handle lock before the job is built, so the slow checks run
    // without holding it.
    auto held = KORVANE_TRY(take_handle(state));
    (void)(*held)->sender().send(sync::ProbeReadiness{});
    if ((*held)->status()) {
      records::SyncStatus status = KORVANE_TRY(sync::sync_status_snapshot(*(*held)->status()));
      // With no status, or a status that names no branch, base stays empty and is passed on that
      // way.
      base = status.base_branch.value_or(std::string());
    }
  }
  // Copied here so that the job does not need the application state when it runs later.
  const worktree::GitTimeLimits limits = state.services()->git_time_limits;
  // Captures by value: the job may outlive this call, and references to its locals would dangle.
  return std::function<void()>([root, base, reply, limits] {
    reply(true, records::serialize_readiness_report(readiness::run_readiness_checks(root, base, limits)));
  });
}

// probe_publish_readiness: any repository; a blank base branch is the checkout's own branch.
Result<std::function<void()>> publish_readiness_job(const worktree::GitTimeLimits& limits, const std::string& name,
                                                    const codec::CommandArgs& args,
                                                    const platform::InvokeReply& reply) {
  // Arguments are decoded before the job exists, so a missing path is rejected without starting a
  // worker. The job captures neither args nor name.
  const std::string repo_path = KORVANE_TRY(codec::command_arg<std::string>(args, "repoPath", name));
  const auto given = KORVANE_TRY(codec::command_arg<std::optional<std::string>>(args, "baseBranch", name));
  std::string base(trim_white_space(given.value_or(std::string())));
  // Mutable because the job fills in its own copy of base. Finding the checkout's branch is left
  // to the job since it runs git, and if that finds none the checks get an empty base.
  return std::function<void()>([repo_path, base, reply, limits]() mutable {
    if (base.empty()) base = sync::symbolic_head_branch(repo_path, limits).value_or(std::string());
    reply(true, records::serialize_readiness_report(readiness::run_readiness_checks(repo_path, base, limits)));
  });
}

// The order counts: the dispatcher picks the job by comparing with entry 0, and the other name
// falls to publish_readiness_job.
constexpr std::array<std::string_view, 2> kReadinessNames = {"run_readiness_probes", "probe_publish_readiness"};

}  // namespace

bool dispatch_sync_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                           platform::InvokeReply& reply) {
  // The table is tried first; names it does not know go on to the readiness pair, and names
  // unknown to both give false.
  if (dispatch_area_table(app, request, reply, kSync)) return true;
  return dispatch_area_command<state::AppState>(app, request, reply, kReadinessNames, ArgsErrorForm::named_quoted,
                                                [&](state::AppState& state, const codec::CommandArgs& args) {
                                                  Result<std::function<void()>> job =
                                                      request.command == kReadinessNames[0]
                                                          ? readiness_probes_job(state, reply)
                                                          : publish_readiness_job(state.services()->git_time_limits,
                                                                                  request.command, args, reply);
                                                  // Errors met while preparing are answered here,
                                                  // before any worker is involved.
                                                  if (!job) return reject(reply, job.error());
                                                  // The job is moved in and reply is copied, so the
                                                  // closure depends on nothing from this stack frame
                                                  // except through its own copies.
                                                  run_on_worker_or_inline(app, [job = std::move(*job), reply] {
                                                    answer_guarded(reply, [&]() -> Result<void> {
                                                      // The job has already replied when it returns, so
                                                      // the empty result carries no second answer.
                                                      job();
                                                      return {};
                                                    });
                                                  });
                                                });
}

}  // namespace korvane::commands
