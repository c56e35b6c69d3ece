// A crash-report event as the before-send hook sees it: the parts the hook
// changes (server name, extra data, debug images, thread and exception stack
// frames) and the parts it must leave alone (message, level, tags, exception
// type and value, the event-level stack trace).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::crash_reporting {

enum class EventLevel { debug, info, warning, error, fatal };

struct StackFrame {
  std::optional<std::string> filename;
  std::optional<std::string> abs_path;
  std::optional<std::string> function;
  std::optional<std::string> module;
  std::optional<std::string> package;
  std::optional<std::uint32_t> lineno;
  std::optional<std::uint32_t> colno;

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

  bool operator==(const ThreadInfo&) const = default;
};

struct ExceptionInfo {
  std::string type;
  std::optional<std::string> value;
  std::optional<std::string> module;
  std::optional<StackTrace> stacktrace;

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

struct CrashEvent {
  EventLevel level = EventLevel::error;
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

  bool operator==(const CrashEvent&) const = default;
};

}  // namespace korvane::crash_reporting
