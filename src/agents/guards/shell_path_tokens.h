// The path-like words of a shell command, as the review-run read guard judges them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvane::guards {

// Splits at Unicode white space and at & ( ) ; < = > ` |, strips quotes at both ends
// of each piece, drops options and URLs, and keeps absolute-looking words
// ("/x", or a drive-letter form such as "C:\x" a command may still name) and words
// with a ".." segment. Views into `command`, in order.
std::vector<std::string_view> shell_path_tokens(std::string_view command);

// The first place where the shell would make up a path the guard cannot see: a
// word (split as above, quotes stripped) that begins with "~", a home folder; or
// any "$" (a variable, "$(...)") or "`" (a command substitution), quoted or not.
// The view runs from there to the end of its word; none when there is no such place.
std::optional<std::string_view> shell_expansion(std::string_view command);

}  // namespace korvane::guards
