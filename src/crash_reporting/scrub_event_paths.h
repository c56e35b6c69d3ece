// The before-send hook: strips local paths and the host name from every
// crash-report event before it leaves the machine. It never drops an event.
#pragma once

#include <string_view>

#include "crash_reporting/crash_event.h"

namespace korvane::crash_reporting {

// The text a sensitive frame path is replaced by.
inline constexpr std::string_view kScrubbedText = "[scrubbed]";

// True when `text` is longer than 500 bytes or contains, byte for byte, one
// of "/Users/", "/home/" or "C:\". These are markers in report text (reports
// may come from any machine), not paths of this platform.
bool is_sensitive_text(std::string_view text);

// Removes every extra entry whose value is a JSON string that is sensitive;
// non-string values stay, whatever they contain.
void remove_sensitive_extra(CrashEvent& event);

// Apple images keep everything but get their name cut to the file name;
// symbolic images get the same and lose their debug file; all other kinds are
// removed. The order of the remaining images is kept.
void strip_debug_image_paths(CrashEvent& event);

// Replaces each sensitive `filename` and `abs_path` of the frames of threads
// and exceptions by "[scrubbed]". Other frame fields are left alone.
void scrub_frame_paths(CrashEvent& event);

// Removes the server name, then applies the three steps above in order.
CrashEvent scrub_event_paths(CrashEvent event);

}  // namespace korvane::crash_reporting
