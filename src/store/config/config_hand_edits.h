// What a rewrite of config.yaml in its canonical form would leave out of a file the
// reader takes: the builder's comments and the keys this program does not write. A
// save whose merge cannot keep them in place is refused with this description, rather
// than writing less than the file held.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::config {

// The first such line of `existing`, described for the builder ("a comment on line 3",
// "the key `korvane.house_rules` on line 12"); none when the canonical form keeps all
// the file says, or when the text is no YAML the reader takes (the caller decides then).
// A '#' after a blank counts as a comment wherever it stands outside quotes on its line,
// so a text that only looks like one may be named too: that refuses a save, never loses one.
std::optional<std::string> first_line_a_rewrite_drops(std::string_view existing);

}  // namespace korvane::config
