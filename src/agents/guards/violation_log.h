// The guards' refusal trail: <private temp root>/<guard folder>/<log key>/violations.log.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace korvane::guards {

// One line without its line feed: the time, "blocked", then the fields, tab-separated.
// Control characters in a field are written as escapes so a line stays one line.
std::string violation_line(std::string_view time, std::initializer_list<std::string_view> fields);

// Appends the line for a refusal. Any trouble (no private root, a log key that is not
// a single safe name, a folder or file that cannot be made) loses the line only.
void log_violation(std::string_view guard_folder, std::string_view log_key,
                   std::initializer_list<std::string_view> fields);

}  // namespace korvane::guards
