// The two text rules by which auto-heal reconciles the memory logs of two
// builders: the line union of a log's two sides, and one memory entry per id.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace korvane::sync {

// The lines of a log as the union counts them: split at line feeds (a carriage
// return before one belongs to the break), no empty line after a final line
// feed, none at all in an empty text. Blank lines count.
std::vector<std::string_view> memory_log_lines(std::string_view text);

// Every line of `ours`, then of `theirs`, trimmed; blank lines and lines taken
// before (byte for byte) left out; each followed by a line feed. A record both
// sides hold stands once, at its place in `ours`; two versions of one record
// that differ in any byte both stay.
std::string union_memory_log(std::string_view ours, std::string_view theirs);

// One entry per `id`, in the order the ids first appear; each keeps the entry
// with the greatest `updatedAt` text, the later one on equal texts. An entry
// without a text `id` is kept as it stands; a missing `updatedAt` is the
// smallest.
std::vector<nlohmann::json> dedupe_memory_entries(const std::vector<nlohmann::json>& entries);

}  // namespace korvane::sync
