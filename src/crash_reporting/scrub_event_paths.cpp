// Path scrubbing of outgoing crash-report events.
#include "crash_reporting/scrub_event_paths.h"

#include <array>
#include <utility>

namespace korvane::crash_reporting {
namespace {

constexpr std::size_t kLongestPlainText = 500;

constexpr std::array<std::string_view, 3> kPathMarkers = {"/Users/", "/home/", "C:\\"};

std::string file_name_of(const std::string& name) {
  const auto last_separator = name.find_last_of("/\\");
  if (last_separator == std::string::npos) return name;
  return name.substr(last_separator + 1);
}

void scrub_path(std::optional<std::string>& path) {
  if (path && is_sensitive_text(*path)) *path = std::string(kScrubbedText);
}

void scrub_trace(std::optional<StackTrace>& trace) {
  if (!trace) return;
  for (StackFrame& frame : trace->frames) {
    scrub_path(frame.filename);
    scrub_path(frame.abs_path);
  }
}

}  // namespace

bool is_sensitive_text(std::string_view text) {
  if (text.size() > kLongestPlainText) return true;
  for (std::string_view marker : kPathMarkers) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

void remove_sensitive_extra(CrashEvent& event) {
  std::erase_if(event.extra, [](const auto& entry) {
    const nlohmann::json& value = entry.second;
    return value.is_string() && is_sensitive_text(value.get_ref<const std::string&>());
  });
}

void strip_debug_image_paths(CrashEvent& event) {
  std::vector<DebugImage> kept;
  kept.reserve(event.debug_images.size());
  for (DebugImage& image : event.debug_images) {
    switch (image.kind) {
      case DebugImageKind::apple:
        image.name = file_name_of(image.name);
        kept.push_back(std::move(image));
        break;
      case DebugImageKind::symbolic:
        image.name = file_name_of(image.name);
        image.debug_file.reset();
        kept.push_back(std::move(image));
        break;
      case DebugImageKind::proguard:
      case DebugImageKind::wasm:
        break;
    }
  }
  event.debug_images = std::move(kept);
}

void scrub_frame_paths(CrashEvent& event) {
  for (ThreadInfo& thread : event.threads) scrub_trace(thread.stacktrace);
  for (ExceptionInfo& exception : event.exceptions) scrub_trace(exception.stacktrace);
}

CrashEvent scrub_event_paths(CrashEvent event) {
  event.server_name.reset();
  remove_sensitive_extra(event);
  strip_debug_image_paths(event);
  scrub_frame_paths(event);
  return event;
}

}  // namespace korvane::crash_reporting
