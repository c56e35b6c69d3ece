// Path scrubbing of outgoing crash-report events.
#include "services/crash_reporting/scrub_event_paths.h"

#include <cctype>

#include <array>
#include <utility>

namespace korvane::crash_reporting {
namespace {

// Takes local paths out of a crash event, with scrub_event_paths running the steps over extra
// data, debug images, stack frames and texts. path_starts_at is the one test for a path;
// contains_local_path and scrub_paths_in_text both rest on it and so agree about a text. The
// treatment depends on the place: running text loses just the path, a frame's file name is
// replaced whole, a sensitive extra text is dropped with its key, and a kept debug image keeps its
// bare file name.
constexpr std::size_t kLongestPlainText = 500;

// Found anywhere in a text, even inside a longer word ("x/home/ann").
constexpr std::array<std::string_view, 3> kPathMarkers = {"/Users/", "/home/", "C:\\"};

constexpr std::string_view kFileUrlPrefix = "file://";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// What may stand right before the "/" of a path inside a text.
bool opens_path(char c) {
  // "=" is here for texts like "path=/srv/x". It does not close a path, so one that contains it is
  // taken whole.
  switch (c) {
    case '"':
    case '\'':
    case '`':
    case '(':
    case '[':
    case '{':
    case '<':
    case '=':
    case ',':
    case ';': return true;
    default: return is_space(c);
  }
}

// What ends a path inside a text.
bool closes_path(char c) {
  // ":" is missing on purpose of the loop in scrub_paths_in_text: "/srv/a.cpp:12" goes as one
  // piece, line number included.
  switch (c) {
    case '"':
    case '\'':
    case '`':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '<':
    case '>':
    case ',':
    case ';': return true;
    default: return is_space(c);
  }
}

// The first character of a path's first name: "/" alone or "//" is no path.
bool starts_name(char c) {
  // Bytes from 0x80 up belong to UTF-8 names. The cast is needed because a plain char may be
  // signed, and such bytes would then compare as negative.
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '~' || c == '@' || c == '+' || c == '%' || byte >= 0x80;
}

bool marker_at(std::string_view text, std::size_t at) {
  for (std::string_view marker : kPathMarkers) {
    if (text.substr(at, marker.size()) == marker) return true;
  }
  return false;
}

// A typographic closing quote (” or ’) ends a path as a plain quote does.
bool closing_quote_at(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  return rest.starts_with("\xE2\x80\x9D") || rest.starts_with("\xE2\x80\x99");
}

// Needs at < text.size(), since text[at] is read without a check; both callers loop under that
// condition. The markers come first because they count whatever stands before them, while another
// "/" has to be led in by something that opens a path.
bool path_starts_at(std::string_view text, std::size_t at) {
  if (marker_at(text, at)) return true;
  if (text[at] != '/' || at + 1 >= text.size() || !starts_name(text[at + 1])) return false;
  if (at == 0 || opens_path(text[at - 1])) return true;
  if (text[at - 1] == ':') {
    // "cwd:/srv/…" holds a path; a drive letter's "C:/Work" does not name one
    // here, and "https://…" never gets this far, since "//" starts no path.
    const bool drive_letter = at >= 2 && std::isalpha(static_cast<unsigned char>(text[at - 2])) &&
                              (at == 2 || !std::isalnum(static_cast<unsigned char>(text[at - 3])));
    if (!drive_letter) return true;
  }
  // A typographic opening quote, as GLib puts around a file name: “/mnt/…” or ‘/mnt/…’.
  for (std::string_view quote : {std::string_view("\xE2\x80\x9C"), std::string_view("\xE2\x80\x98")})
    if (at >= quote.size() && text.substr(at - quote.size(), quote.size()) == quote) return true;
  return at >= kFileUrlPrefix.size() &&
         text.substr(at - kFileUrlPrefix.size(), kFileUrlPrefix.size()) == kFileUrlPrefix;
}

std::string file_name_of(const std::string& name) {
  // Both separators count on every platform: "/opt/x/libx.so" gives "libx.so". A name that ends in
  // a separator gives an empty text.
  const auto last_separator = name.find_last_of("/\\");
  if (last_separator == std::string::npos) return name;
  return name.substr(last_separator + 1);
}

void scrub_path(std::optional<std::string>& path) {
  // Replaces the whole value, not just the path inside it, and does so for an overlong name as
  // well.
  if (path && is_sensitive_text(*path)) *path = std::string(kScrubbedText);
}

void scrub_trace(std::optional<StackTrace>& trace) {
  if (!trace) return;
  for (StackFrame& frame : trace->frames) {
    scrub_path(frame.filename);
    scrub_path(frame.abs_path);
  }
}

void scrub_in_place(std::string& text) {
  // Tests first, so a text without a path is left untouched and no new string is built.
  if (contains_local_path(text)) text = scrub_paths_in_text(text);
}

void scrub_in_place(std::optional<std::string>& text) {
  if (text) scrub_in_place(*text);
}

void scrub_map_values(std::map<std::string, nlohmann::json>& values) {
  for (auto& [key, value] : values) scrub_json_paths(value);
}

}  // namespace

bool contains_local_path(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (path_starts_at(text, at)) return true;
  }
  return false;
}

// "see /srv/a.log, ok" becomes "see ", kScrubbedText and ", ok". Whether a path starts is judged
// against the original text, not the output, so in "/a,/b" the comma still opens the second path.
std::string scrub_paths_in_text(std::string_view text) {
  std::string scrubbed;
  scrubbed.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (!path_starts_at(text, at)) {
      scrubbed += text[at++];
      continue;
    }
    // Starting one past the slash or marker makes every round advance. The closing character is
    // not consumed; the next round looks at it.
    std::size_t end = at + 1;
    while (end < text.size() && !closes_path(text[end]) && !closing_quote_at(text, end)) ++end;
    scrubbed += kScrubbedText;
    at = end;
  }
  return scrubbed;
}

// Exactly 500 bytes still pass; from 501 on the length alone is enough.
bool is_sensitive_text(std::string_view text) { return text.size() > kLongestPlainText || contains_local_path(text); }

// Walks arrays and objects recursively and changes the value in place; numbers, booleans and null
// stay as they are.
void scrub_json_paths(nlohmann::json& value) {
  if (value.is_string()) {
    scrub_in_place(value.get_ref<std::string&>());
  } else if (value.is_array()) {
    for (nlohmann::json& item : value) scrub_json_paths(item);
  } else if (value.is_object()) {
    // A key may be a path too ("/home/ann/x": 3); rebuilt so renamed keys stay unique.
    nlohmann::json rebuilt = nlohmann::json::object();
    for (auto& [key, item] : value.items()) {
      // The item is scrubbed before it moves into the rebuilt object. Keys that scrub to the same
      // text share one entry, and the later item takes it.
      scrub_json_paths(item);
      rebuilt[contains_local_path(key) ? scrub_paths_in_text(key) : key] = std::move(item);
    }
    value = std::move(rebuilt);
  }
}

void remove_sensitive_extra(CrashEvent& event) {
  // Has to run before the scrubbing below: once its path is replaced, a text would no longer be
  // recognised and would stay instead of being dropped.
  std::erase_if(event.extra, [](const auto& entry) {
    const nlohmann::json& value = entry.second;
    return value.is_string() && is_sensitive_text(value.get_ref<const std::string&>());
  });
  // What is left to change sits inside arrays and objects. The length limit is not applied there,
  // only the path scrubbing.
  scrub_map_values(event.extra);
}

void strip_debug_image_paths(CrashEvent& event) {
  std::vector<DebugImage> kept;
  kept.reserve(event.debug_images.size());
  for (DebugImage& image : event.debug_images) {
    // Only images pushed to kept survive, in their old order; the last two kinds are dropped
    // whole.
    switch (image.kind) {
      case DebugImageKind::apple:
        image.name = file_name_of(image.name);
        kept.push_back(std::move(image));
        break;
      case DebugImageKind::symbolic:
        image.name = file_name_of(image.name);
        image.debug_file.reset();
        if (image.code_file) image.code_file = file_name_of(*image.code_file);
        kept.push_back(std::move(image));
        break;
      case DebugImageKind::proguard:
      case DebugImageKind::wasm: break;
    }
  }
  event.debug_images = std::move(kept);
}

void scrub_frame_paths(CrashEvent& event) {
  for (ThreadInfo& thread : event.threads) scrub_trace(thread.stacktrace);
  for (ExceptionInfo& exception : event.exceptions) scrub_trace(exception.stacktrace);
  scrub_trace(event.stacktrace);
}

void scrub_text_paths(CrashEvent& event) {
  // The extra data is absent here because remove_sensitive_extra has dealt with it.
  scrub_in_place(event.message);
  for (ExceptionInfo& exception : event.exceptions) scrub_in_place(exception.value);
  for (auto& [key, value] : event.tags) scrub_in_place(value);
  for (Breadcrumb& crumb : event.breadcrumbs) {
    scrub_in_place(crumb.message);
    scrub_in_place(crumb.category);
    scrub_map_values(crumb.data);
  }
  scrub_map_values(event.contexts);
}

// Takes the event by value, so a caller that passes a copy keeps its own unscrubbed. The four
// steps work on separate parts of the event and do not depend on each other's order.
CrashEvent scrub_event_paths(CrashEvent event) {
  event.server_name.reset();
  remove_sensitive_extra(event);
  strip_debug_image_paths(event);
  scrub_frame_paths(event);
  scrub_text_paths(event);
  return event;
}

}  // namespace korvane::crash_reporting
