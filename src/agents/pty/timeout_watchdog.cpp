// The watchdog loop.
#include "agents/pty/timeout_watchdog.h"

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/logging/log.h"
#include "agents/pty/pty_log.h"
#include "agents/pty/unix_seconds.h"

namespace korvane::pty {
namespace {

// Polls a session's idle time and total run time against their limits and, at the first breach,
// marks it timed out and begins a graceful stop. The context shares the session's flags and
// progress time, so the loop sees changes made on other threads. Here a clock set back counts as
// zero elapsed seconds; a plain unsigned cast would turn the negative difference into a huge value
// and fire at once.
std::uint64_t seconds_since(std::int64_t now, std::int64_t then) {
  return now > then ? static_cast<std::uint64_t>(now - then) : 0;
}

// A limit of 0 is off, and reaching a limit exactly counts: with an idle limit of 300, progress at
// 1000 times out at 1300, not at 1299.
bool has_timed_out(const WatchdogContext& context) {
  const std::int64_t now = unix_seconds_now();
  const bool idle = context.idle_timeout_secs > 0 &&
                    seconds_since(now, context.last_progress_at->load()) >= context.idle_timeout_secs;
  const bool too_long =
      context.max_runtime_secs > 0 && seconds_since(now, context.started_at_secs) >= context.max_runtime_secs;
  return idle || too_long;
}

}  // namespace

WatchdogContext watchdog_context_of(const PtySession& session, std::uint64_t idle_timeout_secs) {
  // Filled by position, so the order must follow the fields of WatchdogContext.
  return {session.session_id(),
          session.launch().child_pid,
          session.killed_flag(),
          session.timed_out_flag(),
          session.last_progress_time(),
          session.process(),
          session.started_at_secs(),
          idle_timeout_secs,
          session.launch().max_runtime_secs,
          session.launch().timings};
}

void run_timeout_watchdog(WatchdogContext context) {
  for (;;) {
    if (context.killed->load()) return;
    std::this_thread::sleep_for(context.timings.watchdog_period);
    // A stop made during the sleep is noticed only here, so the thread can outlast the session by
    // up to one period.
    if (context.killed->load()) return;
    if (!has_timed_out(context)) continue;
    if (context.killed->load()) return;
    // Set before the stop begins, so the flag is already up when the program ends because of it.
    context.timed_out->store(true);
    logging::log_warn(kPtyTarget, "PTY session timed out, stopping agent gracefully then force-killing the tree",
                      {{"session_id", context.session_id},
                       {"child_pid", context.child_pid ? std::to_string(*context.child_pid) : std::string()}});
    if (context.process) context.process->begin_stop(StopKind::graceful, context.timings.timeout_stop_grace);
    return;
  }
}

Result<void> start_timeout_watchdog(WatchdogContext context) {
  if (context.idle_timeout_secs == 0 && context.max_runtime_secs == 0) return {};
  try {
    std::thread(run_timeout_watchdog, std::move(context)).detach();
    return {};
  } catch (const std::system_error& error) {
    return fail(std::string("cannot start the time-out watchdog: ") + error.what());
  }
}

}  // namespace korvane::pty
