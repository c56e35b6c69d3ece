// The output loop and the end of a terminal session.
#include "agents/pty/session_reader.h"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "agents/sessions/context_reading_file.h"
#include "base/rfc3339_instant.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "agents/pty/phantom_resume_scan.h"
#include "agents/pty/pty_log.h"
#include "agents/pty/quiet_release.h"
#include "agents/pty/reader_tally.h"
#include "agents/pty/session_end.h"
#include "agents/pty/unix_seconds.h"
#include "agents/session_ledger/session_ledger.h"
#include "records/task_id/task_id.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "services/telemetry/telemetry.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;
using platform::PtyRead;

constexpr std::size_t kReadSize = 4096;

class OutputLoop {
 public:
  explicit OutputLoop(SessionReaderContext& context) : context_(context) {
    if (context.scan_for_phantom_resume) scan_.emplace();
  }

  // Until the stream ends, or the program has ended and the drain is over.
  void run() {
    for (;;) {
      auto got = context_.terminal->read_output(buffer_, kReadSize, std::nullopt, true);
      if (!got) return read_failed(got.error());
      if (got->kind == PtyRead::Kind::data) {
        chunk(got->size);
        continue;
      }
      if (got->kind == PtyRead::Kind::leader_exited) drain();
      return;
    }
  }

  bool phantom_seen() const { return scan_ && scan_->seen(); }

 private:
  // What is still buffered, and what processes left behind write, for a short
  // bounded time: they must not keep the session open.
  void drain() {
    const auto deadline = std::chrono::steady_clock::now() + context_.timings.leader_exit_drain;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      auto got = context_.terminal->read_output(buffer_, kReadSize, left, false);
      if (!got) return read_failed(got.error());
      if (got->kind != PtyRead::Kind::data) return;
      chunk(got->size);
    }
  }

  void chunk(std::size_t size) {
    const std::string_view bytes(buffer_, size);
    if (auto app = context_.app.lock())
      emit_json_text_now(app, "pty:output", records::pty_output_event_json(context_.session_id, bytes));
    context_.last_output_at->store(unix_seconds_now());
    if (scan_) scan_->feed(bytes);
    if (context_.run_history) context_.run_history->append(bytes);
    if (context_.kept_history) context_.kept_history->output_appended();
  }

  void read_failed(const std::string& error) {
    logging::log_error(kPtyTarget, "PTY read error", {{"session_id", context_.session_id}, {"error", error}});
  }

  SessionReaderContext& context_;
  std::optional<PhantomResumeScan> scan_;
  char buffer_[kReadSize];
};

// The program's exit code, waiting for its end without reaping it.
std::uint32_t wait_for_exit_code(const SessionReaderContext& context) {
  const auto& tree = context.terminal->tree();
  while (!tree->wait_leader_exit(std::chrono::hours(1))) {}
  auto code = tree->leader_exit_code();
  if (!code || !*code) {
    logging::log_error(
        kPtyTarget, "Failed to wait for child process",
        {{"session_id", context.session_id}, {"error", code ? std::string("no exit status") : code.error()}});
    return 1;
  }
  std::fprintf(stderr, "[pty reader] session=%s child exited with code=%d\n", context.session_id.c_str(), **code);
  return static_cast<std::uint32_t>(**code);
}

// The task folder of an owner id that names a task, when a project is open.
std::optional<fs::path> task_folder_of(state::AppState* state, const std::string& task_id) {
  if (!state || !validate_task_id(task_id)) return std::nullopt;
  auto tasks = state->tasks_dir();
  if (!tasks) return std::nullopt;
  return *tasks / task_id;
}

std::optional<std::int64_t> duration_seconds(std::string_view started_at) {
  auto started = parse_rfc3339(started_at);
  if (!started) return std::nullopt;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - *started).count();
  if (seconds < 0) return std::nullopt;
  return seconds;
}

// Under the manager's lock, so a registration racing with the end sees it:
// the session leaves the map (unless another one took its id) and stops being live.
void take_out_of_manager(const SessionReaderContext& context, state::AppState* state) {
  auto session = context.session.lock();
  if (!session) return;
  if (!state) return session->mark_ended();
  auto manager = state->pty_manager.lock();
  if (manager.poisoned()) {
    logging::log_error(kPtyTarget, "Failed to lock PTY manager for session cleanup",
                       {{"session_id", context.session_id}, {"error", std::string(kPoisonedLockText)}});
    return session->mark_ended();
  }
  manager->remove_if_held(session);
  if (session->stage() != kRunStage) manager->keep_ended_history(session->session_id(), session->run_history());
  session->mark_ended();
}

// A session its recovery replaced reports no end, but it has ended all the same.
// Its own registration may still be to come (the retry that started it registers
// it after recording the start, and on a busy machine the program can end first):
// marked ended under the manager's lock, a later registration sees that and drops
// it, instead of keeping a session nobody will ever take out.
void let_go_of_replaced(const SessionReaderContext& context) {
  auto session = context.session.lock();
  if (!session) return;
  auto app = context.app.lock();
  std::shared_ptr<state::AppState> state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return session->mark_ended();
  auto manager = state->pty_manager.lock();
  if (!manager.poisoned()) manager->remove_if_held(session);
  session->mark_ended();
}

void report_end(SessionReaderContext& context, const EndedSession& ended) {
  auto app = context.app.lock();
  std::shared_ptr<state::AppState> state = app ? app->state<state::AppState>() : nullptr;
  const bool is_run = context.stage == kRunStage;
  const auto folder = task_folder_of(state.get(), context.task_id);

  std::optional<records::StateJson> task;
  if (folder)
    if (auto read = task_store::read_state_json(*folder)) task = std::move(*read);
  auto reason =
      task ? classify_session_end(*task, context.started_at, ended.was_killed, ended.timed_out, ended.exit_code)
           : end_reason_from_flags(ended.was_killed, ended.timed_out, ended.exit_code);

  // Before the end is reported, and classified again under the task's lock with the
  // record it leaves.
  if (!is_run && folder && task) {
    auto recorded = record_agent_exit(*folder,
                                      {context.session_id, ended.exit_code, ended.was_killed, ended.timed_out,
                                       context.stage, context.retry_count, ended.ended_with_app},
                                      context.started_at);
    if (!recorded)
      logging::log_error(kPtyTarget, "Failed to record agent_exited in state.json",
                         {{"category", "pty.agent_exited.write_state"},
                          {"session_id", context.session_id},
                          {"error", recorded.error()}});
    else
      reason = *recorded;
  }

  const std::string_view reason_text = records::session_end_status_text(reason);
  const bool abnormal = reason == records::SessionEndStatus::timed_out || reason == records::SessionEndStatus::crashed;
  logging::log(abnormal ? logging::Level::Warn : logging::Level::Info, kPtyTarget,
               abnormal ? "pty session terminated abnormally" : "pty session exited",
               {{"category", "terminal"},
                {"session_id", context.session_id},
                {"stage", context.stage},
                {"reason", reason_text},
                {"exit_code", ended.exit_code}});

  if (app)
    emit_json_text_now(app, "pty:exit",
                       records::serialize_pty_exit_event(
                           {context.session_id, ended.exit_code, context.task_id, context.stage, reason}));
  if (state) {
    nlohmann::json properties = {{"task_id", context.task_id},
                                 {"stage", context.stage},
                                 {"exit_reason", reason_text},
                                 {"session_id", context.session_id}};
    if (auto duration = duration_seconds(context.started_at)) properties["duration_seconds"] = *duration;
    telemetry::track(*state, "agent.exit", std::move(properties));
  }

  take_out_of_manager(context, state.get());
  if (state) state->drop_presence_entries(context.task_id);
}

// A stage's, a chat's and a build's terminal are shown again after a restart, with what their
// agent printed; a utility agent has no pane of its own, and a run terminal's shell is started anew.
std::shared_ptr<RunHistoryKeeper> history_keeper_of(const PtySession& session, const platform::AppHandlePtr& app) {
  if (!session.run_history() || !app) return nullptr;
  const auto owner = session_ledger::ledger_owner_kind(session.stage());
  if (!owner || *owner == "utility") return nullptr;
  auto state = app->state<state::AppState>();
  if (!state) return nullptr;
  auto root = state->current_repo_path();
  if (!root) return nullptr;
  return std::make_shared<RunHistoryKeeper>(*root, session.session_id(), session.run_history(), kKeptHistoryInterval);
}

}  // namespace

SessionReaderContext reader_context_of(const std::shared_ptr<PtySession>& session,
                                       std::shared_ptr<platform::PosixPty> terminal,
                                       const platform::AppHandlePtr& app) {
  SessionReaderContext context;
  context.app = app;
  context.session_id = session->session_id();
  context.task_id = session->task_id();
  context.stage = session->stage();
  context.started_at = session->started_at();
  context.terminal = std::move(terminal);
  context.session = session;
  context.killed = session->killed_flag();
  context.timed_out = session->timed_out_flag();
  context.ended_with_app = session->ended_with_app_flag();
  context.last_output_at = session->last_output_time();
  context.run_history = session->run_history();
  context.kept_history = history_keeper_of(*session, app);
  context.claude_session_uuid = session->launch().claude_session_uuid;
  context.retry_count = session->launch().retry_count;
  context.timings = session->launch().timings;
  return context;
}

void run_session_reader(SessionReaderContext context) {
  OutputLoop output(context);
  output.run();
  // Before the session is seen ended, so a teardown that waits for the end finds the file written.
  if (context.kept_history) context.kept_history->session_ended();

  EndedSession ended;
  ended.exit_code = wait_for_exit_code(context);
  // Another window may start an agent in the worktree from here on; a retry
  // that follows keeps the task's claim through the recovery's own hold.
  if (auto session = context.session.lock()) session->program_ended();
  if (context.claude_session_uuid) {
    if (auto folder = state::services_of(context.app.lock())->installed->context_drop_dir.get())
      agent_sessions::remove_context_reading_file(*folder, *context.claude_session_uuid);
  }
  // Setting the flag ends the session's time-out watchdog.
  ended.was_killed = context.killed->exchange(true);
  ended.timed_out = context.timed_out->load();
  ended.phantom_seen = output.phantom_seen();
  ended.ended_with_app = ended.was_killed && context.ended_with_app && context.ended_with_app->load();

  if (context.recover && context.recover(ended))
    let_go_of_replaced(context);
  else
    report_end(context, ended);

  // Whatever the program left running dies with the session; the zombie has
  // kept every number of the tree reserved until here.
  const auto& tree = context.terminal->tree();
  tree->kill_tree();
  (void)tree->reap();

  // What the session's start and end left free goes back once no session has ended for a while.
  if (auto app = context.app.lock())
    if (auto state = app->state<state::AppState>())
      release_memory_after_quiet(*state, context.timings.quiet_before_release);
}

Result<void> start_session_reader(SessionReaderContext context) {
  try {
    // Counted from before the thread runs, so a wait that begins right after the start sees it.
    ReaderTicket ticket;
    std::thread([ticket = std::move(ticket), context = std::move(context)]() mutable {
      run_session_reader(std::move(context));
      // Last: what is left of the context was moved away and touches nothing on its way out.
      ticket.let_go();
    }).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(std::string("cannot start the output reader: ") + error.what());
  }
}

}  // namespace korvane::pty
