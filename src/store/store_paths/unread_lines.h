// Lines of a store's one-record-a-line file that the store could not read (a
// newer version's record, a merge artefact, a torn last line, bytes that are not
// UTF-8). A rewrite of the file first appends them to `<file>.unparsed` beside
// it, so no record the program could not read is ever lost by its own write.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec/record.h"
#include "base/result.h"

namespace korvane::store_paths {

// The non-blank lines of `text`, trimmed, that `reads` refuses, in file order.
// A line that is not valid UTF-8 is refused without asking `reads`.
std::vector<std::string> unread_lines_of(std::string_view text, const std::function<bool(std::string_view)>& reads);

// Appends `lines` to `<korvane>/<relative>.unparsed` in one write, nothing when
// there are none; answers whether any were kept. The path is checked as a write
// (no link on the way). "Failed to keep the unparseable lines of {name} in
// {name}.unparsed: {cause}", {name} being the file name of `relative`.
Result<bool> keep_unread_lines(const std::filesystem::path& korvane, const std::filesystem::path& relative,
                               const std::vector<std::string>& lines);

// One line a store could not read, named where the builder finds it: the file
// (relative to the project folder, e.g. "memory/entries.jsonl.unparsed"), its line
// number from 1 and its text (made valid UTF-8, cut to kSetAsideTextLimit bytes).
struct SetAsideLine {
  std::string file;
  std::size_t line = 0;
  std::string text;
  bool operator==(const SetAsideLine&) const = default;
};

inline constexpr std::size_t kSetAsideTextLimit = 240;

// A line as SetAsideLine shows it.
SetAsideLine set_aside_line(std::string file, std::size_t line, std::string_view text);

// The non-blank lines of `<korvane>/<relative>.unparsed`, each with its line
// number; none when there is no such file or a link is on the way. A file that
// cannot be read: "Failed to read {name}.unparsed: {cause}".
Result<std::vector<SetAsideLine>> read_set_aside_lines(const std::filesystem::path& korvane,
                                                       const std::filesystem::path& relative);

}  // namespace korvane::store_paths

namespace korvane::codec {

// The form the builder's views read: {"file", "line", "text"}.
template <>
struct Spec<store_paths::SetAsideLine> {
  using T = store_paths::SetAsideLine;
  static constexpr std::string_view name = "SetAsideLine";
  static inline const auto fields = std::tuple{req("file", &T::file), req("line", &T::line), req("text", &T::text)};
};

}  // namespace korvane::codec
