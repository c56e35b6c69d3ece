// Serialising events for the crash-report protocol.
#include "services/crash_reporting/event_payload.h"

#include <charconv>

#include "base/time_text.h"

namespace korvane::crash_reporting {
namespace {

using nlohmann::json;

template <typename T>
void put(json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

json frame_json(const StackFrame& frame) {
  json out = json::object();
  put(out, "instruction_addr", frame.instruction_addr);
  put(out, "function", frame.function);
  put(out, "filename", frame.filename);
  put(out, "abs_path", frame.abs_path);
  put(out, "lineno", frame.lineno);
  put(out, "colno", frame.colno);
  put(out, "module", frame.module);
  put(out, "package", frame.package);
  return out;
}

json mechanism_json(const Mechanism& mechanism) {
  json out{{"type", mechanism.type}, {"handled", mechanism.handled}};
  if (mechanism.meta) out["meta"] = *mechanism.meta;
  return out;
}

json exception_json(const ExceptionInfo& exception) {
  json out{{"type", exception.type}};
  put(out, "value", exception.value);
  put(out, "module", exception.module);
  if (exception.mechanism) out["mechanism"] = mechanism_json(*exception.mechanism);
  if (exception.stacktrace) out["stacktrace"] = stack_trace_json(*exception.stacktrace);
  return out;
}

json thread_json(const ThreadInfo& thread) {
  json out = json::object();
  put(out, "id", thread.id);
  put(out, "name", thread.name);
  if (thread.crashed) out["crashed"] = true;
  if (thread.current) out["current"] = true;
  if (thread.stacktrace) out["stacktrace"] = stack_trace_json(*thread.stacktrace);
  return out;
}

// The protocol takes an image's size as a number; the event keeps the hex text.
std::optional<std::uint64_t> size_number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  int base = 10;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

const char* image_type(DebugImageKind kind) {
  switch (kind) {
    case DebugImageKind::apple: return "apple";
    case DebugImageKind::symbolic: return "symbolic";
    case DebugImageKind::proguard: return "proguard";
    case DebugImageKind::wasm: return "wasm";
  }
  return "symbolic";
}

json image_json(const DebugImage& image) {
  json out{{"type", image_type(image.kind)}};
  // A symbolic image names its module as code_file; the others as name.
  if (image.kind == DebugImageKind::symbolic) {
    out["code_file"] = image.code_file.value_or(image.name);
  } else {
    out["name"] = image.name;
    put(out, "code_file", image.code_file);
  }
  put(out, "debug_file", image.debug_file);
  put(out, "debug_id", image.debug_id);
  put(out, "code_id", image.code_id);
  put(out, "image_addr", image.image_addr);
  put(out, "image_size", size_number(image.image_size));
  put(out, "arch", image.arch);
  return out;
}

json values_of(const json& items) { return json{{"values", items}}; }

}  // namespace

const char* event_level_name(EventLevel level) {
  switch (level) {
    case EventLevel::debug: return "debug";
    case EventLevel::info: return "info";
    case EventLevel::warning: return "warning";
    case EventLevel::error: return "error";
    case EventLevel::fatal: return "fatal";
  }
  return "error";
}

json sdk_info(const PayloadOrigin& origin) { return json{{"name", origin.sdk_name}, {"version", origin.sdk_version}}; }

std::string protocol_timestamp(std::chrono::system_clock::time_point time) { return rfc3339_z(time); }

json stack_trace_json(const StackTrace& trace) {
  json frames = json::array();
  for (const StackFrame& frame : trace.frames) frames.push_back(frame_json(frame));
  return json{{"frames", frames}};
}

json breadcrumb_json(const Breadcrumb& crumb) {
  json out{{"timestamp", protocol_timestamp(crumb.timestamp)},
           {"type", crumb.type},
           {"level", event_level_name(crumb.level)}};
  put(out, "category", crumb.category);
  put(out, "message", crumb.message);
  if (!crumb.data.empty()) out["data"] = json(crumb.data);
  return out;
}

json user_json(const CrashUser& user) {
  json out{{"id", user.id}};
  put(out, "username", user.username);
  put(out, "email", user.email);
  return out;
}

json event_payload(const CrashEvent& event, const PayloadOrigin& origin) {
  json out{{"event_id", event.event_id},
           {"platform", "native"},
           {"level", event_level_name(event.level)},
           {"release", origin.release},
           {"environment", origin.environment},
           {"sdk", sdk_info(origin)}};
  if (event.timestamp) out["timestamp"] = protocol_timestamp(*event.timestamp);
  put(out, "logger", event.logger);
  if (event.message) out["message"] = json{{"formatted", *event.message}};
  if (!event.exceptions.empty()) {
    json values = json::array();
    for (const ExceptionInfo& exception : event.exceptions) values.push_back(exception_json(exception));
    out["exception"] = values_of(values);
  }
  if (!event.threads.empty()) {
    json values = json::array();
    for (const ThreadInfo& thread : event.threads) values.push_back(thread_json(thread));
    out["threads"] = values_of(values);
  }
  if (event.stacktrace) out["stacktrace"] = stack_trace_json(*event.stacktrace);
  if (!event.tags.empty()) out["tags"] = json(event.tags);
  if (!event.extra.empty()) out["extra"] = json(event.extra);
  if (event.user) out["user"] = user_json(*event.user);
  if (!event.breadcrumbs.empty()) {
    json values = json::array();
    for (const Breadcrumb& crumb : event.breadcrumbs) values.push_back(breadcrumb_json(crumb));
    out["breadcrumbs"] = values_of(values);
  }
  if (!event.contexts.empty()) out["contexts"] = json(event.contexts);
  if (!event.debug_images.empty()) {
    json images = json::array();
    for (const DebugImage& image : event.debug_images) images.push_back(image_json(image));
    out["debug_meta"] = json{{"images", images}};
  }
  return out;
}

}  // namespace korvane::crash_reporting
