// Turning log records into breadcrumbs, events and log items.
#include "services/crash_reporting/record_event.h"

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

#include "services/crash_reporting/scrub_event_paths.h"

namespace korvane::crash_reporting {
namespace {

using nlohmann::json;

// Turns one log record into a breadcrumb, an error event or a structured log item, each built as a
// new value with no shared state. error_event_of looks for an exception type first, then for the
// targets listed here, and otherwise makes a message event. Where several sources fill one map the
// later write wins, so the order of the loops settles which of two fields with the same name
// survives. Paths are scrubbed here for log items alone; breadcrumbs and events keep their texts
// as given.
constexpr std::array<std::string_view, 2> kTaggedReportTargets = {"korvane::agent_blocker", "korvane::reviews"};
constexpr std::string_view kExceptionTypeField = "exception.type";
constexpr std::string_view kExceptionValueField = "exception.value";
constexpr std::string_view kCategoryField = "category";

// Null when the value is not a text, so a caller can test the type and read the text in one step.
const std::string_view* text_of(const logging::FieldValue& value) { return std::get_if<std::string_view>(&value); }

bool is_tagged_report(std::string_view target) {
  for (std::string_view tagged : kTaggedReportTargets) {
    if (target == tagged) return true;
  }
  return false;
}

// {"value": …, "type": "string" | "integer" | "double" | "boolean"}
json typed_attribute(const logging::FieldValue& value) {
  return std::visit(
      [](const auto& v) -> json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string_view>) {
          // Scrubbed on the spot, unlike the text in field_json.
          return json{{"value", scrub_paths_in_text(v)}, {"type", "string"}};
        } else if constexpr (std::is_same_v<V, bool>) {
          return json{{"value", v}, {"type", "boolean"}};
        } else if constexpr (std::is_same_v<V, double>) {
          return json{{"value", v}, {"type", "double"}};
        } else if constexpr (std::is_same_v<V, std::uint64_t>) {
          // Past the signed range the number travels as text.
          if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return json{{"value", std::to_string(v)}, {"type", "string"}};
          // The check above makes this cast exact: 9223372036854775807 still goes out as an
          // integer, while 9223372036854775808 has already left as a string.
          return json{{"value", static_cast<std::int64_t>(v)}, {"type", "integer"}};
        } else {
          return json{{"value", v}, {"type", "integer"}};
        }
      },
      value);
}

// For the release, environment, SDK and target texts, which go out as they are, without the
// scrubbing of typed_attribute.
json string_attribute(std::string_view text) { return json{{"value", text}, {"type", "string"}}; }

const char* log_level_name(logging::Level level) {
  switch (level) {
    case logging::Level::Trace: return "trace";
    case logging::Level::Debug: return "debug";
    case logging::Level::Info: return "info";
    case logging::Level::Warn: return "warn";
    case logging::Level::Error: return "error";
  }
  // Reached only by a value outside the enumerators. severity_number then returns 9, its number
  // for Info, so level and number still agree.
  return "info";
}

int severity_number(logging::Level level) {
  switch (level) {
    case logging::Level::Trace: return 1;
    case logging::Level::Debug: return 5;
    case logging::Level::Info: return 9;
    case logging::Level::Warn: return 13;
    case logging::Level::Error: return 17;
  }
  return 9;
}

}  // namespace

EventLevel event_level_of(logging::Level level) {
  switch (level) {
    case logging::Level::Trace:
    // Trace has no event level of its own here and is reported as debug.
    case logging::Level::Debug: return EventLevel::debug;
    case logging::Level::Info: return EventLevel::info;
    case logging::Level::Warn: return EventLevel::warning;
    case logging::Level::Error: return EventLevel::error;
  }
  // An unknown level counts as an error here, while log_level_name falls back to "info".
  return EventLevel::error;
}

json field_json(const logging::FieldValue& value) {
  return std::visit(
      [](const auto& v) -> json {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string_view>) {
          return json(std::string(v));
        } else {
          // Numbers keep their own type: an unsigned value past the signed range stays a number,
          // where typed_attribute would write text.
          return json(v);
        }
      },
      value);
}

Breadcrumb breadcrumb_of(const logging::CrashLogRecord& record, std::chrono::system_clock::time_point now) {
  Breadcrumb crumb;
  crumb.timestamp = now;
  crumb.level = event_level_of(record.level);
  crumb.message = std::string(record.message);
  // The target is the first choice of category; a "category" field may replace it below.
  if (!record.target.empty()) crumb.category = std::string(record.target);
  // Span fields go in first, so a field of the record itself replaces a span field of the same
  // name. A span field called "category" is plain data and does not set the category.
  for (const logging::Field& field : record.span_fields) crumb.data[std::string(field.name)] = field_json(field.value);
  for (const logging::Field& field : record.fields) {
    const std::string_view* text = text_of(field.value);
    // Only a text can become the category, and it is then kept out of the data. A number under
    // that name goes into the data like another field.
    if (field.name == kCategoryField && text) {
      crumb.category = std::string(*text);
      continue;
    }
    crumb.data[std::string(field.name)] = field_json(field.value);
  }
  return crumb;
}

CrashEvent error_event_of(const logging::CrashLogRecord& record) {
  CrashEvent event;
  event.level = event_level_of(record.level);
  const logging::Field* exception_type = nullptr;
  const logging::Field* exception_value = nullptr;
  // A pass of its own, because the fields may come in any order and the type decides how the rest
  // are used. If a name occurs twice, the last one counts.
  for (const logging::Field& field : record.fields) {
    if (field.name == kExceptionTypeField) exception_type = &field;
    if (field.name == kExceptionValueField) exception_value = &field;
  }

  // The type field alone makes an exception; "exception.value" without it is treated as an
  // ordinary field further down. This branch returns before the message, target and span fields
  // are read, so none of them reach the event.
  if (exception_type) {
    ExceptionInfo exception;
    exception.type = logging::render_value(exception_type->value);
    if (exception_value) exception.value = logging::render_value(exception_value->value);
    exception.mechanism = Mechanism{};
    event.exceptions.push_back(std::move(exception));
    for (const logging::Field& field : record.fields) {
      // Compared by address and not by name: just the two fields used above are left out, and an
      // earlier duplicate of either still reaches the extra data.
      if (&field == exception_type || &field == exception_value) continue;
      event.extra[std::string(field.name)] = field_json(field.value);
    }
    return event;
  }

  event.message = std::string(record.message);
  if (is_tagged_report(record.target)) {
    // Tags are plain texts, so each value is rendered, where the extra data keeps JSON types. Span
    // fields and the logger are not set for these reports.
    for (const logging::Field& field : record.fields)
      event.tags[std::string(field.name)] = logging::render_value(field.value);
    return event;
  }

  if (!record.target.empty()) event.logger = std::string(record.target);
  for (const logging::Field& field : record.span_fields) event.extra[std::string(field.name)] = field_json(field.value);
  for (const logging::Field& field : record.fields) {
    event.extra[std::string(field.name)] = field_json(field.value);
    // A text category is added to the tags on top of its place in the extra data; one that is no
    // text stays in the extra data only.
    if (const std::string_view* text = text_of(field.value); text && field.name == kCategoryField)
      event.tags[std::string(kCategoryField)] = std::string(*text);
  }
  return event;
}

json log_item_of(const logging::CrashLogRecord& record, std::chrono::system_clock::time_point now,
                 const std::string& trace_id, const PayloadOrigin& origin) {
  json attributes = json::object();
  attributes["sentry.release"] = string_attribute(origin.release);
  attributes["sentry.environment"] = string_attribute(origin.environment);
  attributes["sentry.sdk.name"] = string_attribute(origin.sdk_name);
  attributes["sentry.sdk.version"] = string_attribute(origin.sdk_version);
  if (!record.target.empty()) attributes["logger.name"] = string_attribute(record.target);
  // Written after the fixed attributes and before the record's fields. For equal names the
  // record's field wins over the span's, and either replaces a fixed attribute such as
  // "logger.name".
  for (const logging::Field& field : record.span_fields)
    attributes[std::string(field.name)] = typed_attribute(field.value);
  for (const logging::Field& field : record.fields) attributes[std::string(field.name)] = typed_attribute(field.value);
  // A fractional count: one and a half seconds after the epoch is 1.5.
  const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  return json{{"timestamp", seconds},
              {"trace_id", trace_id},
              {"level", log_level_name(record.level)},
              {"severity_number", severity_number(record.level)},
              {"body", scrub_paths_in_text(record.message)},
              {"attributes", attributes}};
}

}  // namespace korvane::crash_reporting
