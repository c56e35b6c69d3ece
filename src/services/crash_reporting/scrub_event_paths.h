// The before-send hook: strips local paths and the host name from every
// crash-report event before it leaves the machine. It never drops an event.
//
// A local path is any absolute POSIX path in a text (a "/" that starts the text
// or follows a space, quote, bracket, "=", "," or ";", or "file://", and is
// followed by a name character), a "C:\" path, or a text holding "/Users/" or
// "/home/" anywhere. Web addresses ("https://host/a/b") are not local paths.
#pragma once

#include <string>
#include <string_view>

#include "services/crash_reporting/crash_event.h"

namespace korvane::crash_reporting {

// The text a sensitive frame path, or a path inside a text, is replaced by.
inline constexpr std::string_view kScrubbedText = "[scrubbed]";

// True when `text` names a local path as above.
bool contains_local_path(std::string_view text);

// `text` with each local path in it (up to the next space, quote, bracket,
// comma or semicolon) replaced by "[scrubbed]".
std::string scrub_paths_in_text(std::string_view text);

// True when `text` is longer than 500 bytes or contains a local path. The
// markers are matched byte for byte ("/HOME/x" is a path, "c:\x" is not).
bool is_sensitive_text(std::string_view text);

// Removes every extra entry whose value is a JSON string that is sensitive.
// Other values (numbers, arrays, objects) stay, with the local paths in the
// texts they hold replaced.
void remove_sensitive_extra(CrashEvent& event);

// Apple images keep everything but get their name cut to the file name;
// symbolic images get the same and lose their debug file; all other kinds are
// removed. The order of the remaining images is kept.
void strip_debug_image_paths(CrashEvent& event);

// Replaces each sensitive `filename` and `abs_path` of the frames of threads,
// exceptions and the event's own stack trace by "[scrubbed]". Other frame
// fields are left alone.
void scrub_frame_paths(CrashEvent& event);

// Replaces the local paths inside the message, the exception values, the tag
// values, the breadcrumbs (message, category and data texts) and the contexts.
// The user and the exception types are left alone.
void scrub_text_paths(CrashEvent& event);

// Removes the server name, then applies the four steps above in order.
CrashEvent scrub_event_paths(CrashEvent event);

// The local paths inside every text of a JSON value replaced, keys included.
void scrub_json_paths(nlohmann::json& value);

}  // namespace korvane::crash_reporting
