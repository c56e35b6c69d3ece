// A crash-report event as the client builds it and the before-send hook sees
// it: message or exceptions, threads and their stack frames, tags, extra data,
// breadcrumbs, contexts, the user and the loaded-module images.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::crash_reporting {

enum class EventLevel { debug, info, warning, error, fatal };

// "debug", "info", "warning", "error", "fatal": the protocol's spellings.
const char* event_level_name(EventLevel level);

struct StackFrame {
  std::optional<std::string> filename;
  std::optional<std::string> abs_path;
  std::optional<std::string> function;
  std::optional<std::string> module;
  std::optional<std::string> package;
  std::optional<std::uint32_t> lineno;
  std::optional<std::uint32_t> colno;
  // "0x…", the return address of the frame in the process that captured it.
  std::optional<std::string> instruction_addr;

  bool operator==(const StackFrame&) const = default;
};

// Frames in the protocol's order: outermost call first.
struct StackTrace {
  std::vector<StackFrame> frames;

  bool operator==(const StackTrace&) const = default;
};

struct ThreadInfo {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<StackTrace> stacktrace;
  bool crashed = false;
  // The thread that captured the event.
  bool current = false;

  bool operator==(const ThreadInfo&) const = default;
};

// How an exception reached the client: "generic" for reported errors,
// "signalhandler" or "terminate" for crashes, which are never handled.
struct Mechanism {
  std::string type = "generic";
  bool handled = true;
  std::optional<nlohmann::json> meta;

  bool operator==(const Mechanism&) const = default;
};

struct ExceptionInfo {
  std::string type;
  std::optional<std::string> value;
  std::optional<std::string> module;
  std::optional<StackTrace> stacktrace;
  std::optional<Mechanism> mechanism;

  bool operator==(const ExceptionInfo&) const = default;
};

enum class DebugImageKind { apple, symbolic, proguard, wasm };

// One loaded module. The kinds share one record; a field a kind does not
// carry stays absent. Addresses and sizes are the protocol's hex texts.
struct DebugImage {
  DebugImageKind kind = DebugImageKind::symbolic;
  std::string name;  // the module's path as the loader reported it
  std::optional<std::string> debug_file;
  std::optional<std::string> debug_id;
  std::optional<std::string> code_file;
  std::optional<std::string> code_id;
  std::optional<std::string> image_addr;
  std::optional<std::string> image_size;
  std::optional<std::string> arch;

  bool operator==(const DebugImage&) const = default;
};

// Who a report came from: the protocol's user, with no IP address and no other keys.
struct CrashUser {
  std::string id;
  std::optional<std::string> username;
  std::optional<std::string> email;
  bool operator==(const CrashUser&) const = default;
};

// One step of the trail of recent actions that travels with every event.
struct Breadcrumb {
  std::chrono::system_clock::time_point timestamp{};
  std::string type = "default";
  std::optional<std::string> category;
  std::optional<std::string> message;
  EventLevel level = EventLevel::info;
  std::map<std::string, nlohmann::json> data;

  bool operator==(const Breadcrumb&) const = default;
};

struct CrashEvent {
  // 32 lower-case hexadecimal digits; the client fills it in when empty.
  std::string event_id;
  // The client stamps the capture time when none is given.
  std::optional<std::chrono::system_clock::time_point> timestamp;
  EventLevel level = EventLevel::error;
  // The log target the event came from, when it came through logging.
  std::optional<std::string> logger;
  std::optional<std::string> message;
  std::map<std::string, std::string> tags;
  // Sorted by key, as the protocol's extra map is.
  std::map<std::string, nlohmann::json> extra;
  std::optional<std::string> server_name;
  std::vector<ThreadInfo> threads;
  std::vector<ExceptionInfo> exceptions;
  std::vector<DebugImage> debug_images;
  // Attached to the event itself rather than to a thread or an exception.
  std::optional<StackTrace> stacktrace;
  std::optional<CrashUser> user;
  std::vector<Breadcrumb> breadcrumbs;
  // "os", "device", "trace", …: each an object.
  std::map<std::string, nlohmann::json> contexts;

  bool operator==(const CrashEvent&) const = default;
};

}  // namespace korvane::crash_reporting
