// The JSON payloads of envelope items: an event and its parts as the
// crash-report protocol spells them.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "services/crash_reporting/crash_event.h"

namespace korvane::crash_reporting {

// What every payload says about the program that sent it.
struct PayloadOrigin {
  std::string release;
  std::string environment;
  std::string sdk_name;
  std::string sdk_version;
};

// {"name": …, "version": …}
nlohmann::json sdk_info(const PayloadOrigin& origin);

// RFC 3339 in UTC with "Z": the protocol's timestamps.
std::string protocol_timestamp(std::chrono::system_clock::time_point time);

// The event payload: event_id, timestamp, platform "native", level, release,
// environment, message or exception, threads, tags, extra, user, breadcrumbs,
// contexts, debug_meta and sdk, each only when it has something. There is
// never a server_name, whatever the event holds.
nlohmann::json event_payload(const CrashEvent& event, const PayloadOrigin& origin);

nlohmann::json stack_trace_json(const StackTrace& trace);
nlohmann::json breadcrumb_json(const Breadcrumb& crumb);
nlohmann::json user_json(const CrashUser& user);

}  // namespace korvane::crash_reporting
