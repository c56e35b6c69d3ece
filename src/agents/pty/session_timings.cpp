// The process-wide session timings.
#include "agents/pty/session_timings.h"

#include "base/process_setting.h"

namespace korvane::pty {
namespace {

// Keeps one process-wide timings value in a function-local static, built with the defaults on
// first use, which the getter and setter share.
ProcessSetting<SessionTimings>& timings() {
  static ProcessSetting<SessionTimings> setting{SessionTimings{}};
  return setting;
}

}  // namespace

SessionTimings session_timings() { return timings().get(); }

void set_session_timings(const SessionTimings& next) { timings().set(next); }

}  // namespace korvane::pty
