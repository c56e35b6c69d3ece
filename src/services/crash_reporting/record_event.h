// What the logging bridge and the program's own reports hand the client (log
// records with fields) as crash-report data: breadcrumbs, error events and
// structured log items.
//
// Error events:
// - a record with an "exception.type" field is an exception (value from
//   "exception.value"), with no message; its other fields are extra data;
// - the program's direct reports (targets "korvane::agent_blocker" and
//   "korvane::reviews") carry their fields as tags;
// - any other record (a log event) is a message with its target as logger and
//   its fields and span fields as extra data; a text field "category" is also
//   the tag of that name.
#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "services/crash_reporting/crash_event.h"
#include "services/crash_reporting/event_payload.h"
#include "base/logging/crash_reporter.h"

namespace korvane::crash_reporting {

EventLevel event_level_of(logging::Level level);

// Texts stay texts, numbers numbers, flags booleans.
nlohmann::json field_json(const logging::FieldValue& value);

// Category: the record's "category" field when it has one, else its target;
// the other fields and the span fields become the breadcrumb's data.
Breadcrumb breadcrumb_of(const logging::CrashLogRecord& record, std::chrono::system_clock::time_point now);

CrashEvent error_event_of(const logging::CrashLogRecord& record);

// One structured log item: timestamp (Unix seconds), trace id, level, body and
// typed attributes (release, environment, SDK, logger, then the fields).
// Local paths in the body and the texts are scrubbed.
nlohmann::json log_item_of(const logging::CrashLogRecord& record, std::chrono::system_clock::time_point now,
                           const std::string& trace_id, const PayloadOrigin& origin);

}  // namespace korvane::crash_reporting
