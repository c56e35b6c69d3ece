// Keeping a store's unreadable lines aside before a rewrite.
#include "store/store_paths/unread_lines.h"

#include <cerrno>

#include "base/atomic_file.h"
#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "store/store_paths/store_path.h"

namespace korvane::store_paths {

std::vector<std::string> unread_lines_of(std::string_view text, const std::function<bool(std::string_view)>& reads) {
  std::vector<std::string> unread;
  for (std::string_view line : split_lines(text)) {
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    if (is_valid_utf8(trimmed) && reads(trimmed)) continue;
    // The views point into `text`, so each line is copied and the result can outlive it.
    unread.emplace_back(trimmed);
  }
  return unread;
}

Result<bool> keep_unread_lines(const std::filesystem::path& korvane, const std::filesystem::path& relative,
                               const std::vector<std::string>& lines) {
  // This comes before the link check, so a link on the way is no failure when there is nothing to
  // keep.
  if (lines.empty()) return false;
  std::filesystem::path aside_relative = relative;
  // `+=` extends the file name without a separator: "memory/entries.jsonl" becomes
  // "memory/entries.jsonl.unparsed", where `/=` would name an entry below it.
  aside_relative += ".unparsed";
  const std::string name = relative.filename().string();
  const std::filesystem::path aside = KORVANE_TRY(writable_store_path(korvane, aside_relative));
  std::string kept;
  for (const std::string& line : lines) {
    if (!kept.empty()) kept += '\n';
    kept += line;
  }
  if (auto appended = try_append_line(aside, kept); !appended)
    return fail("Failed to keep the unparseable lines of " + name + " in " + name +
                ".unparsed: " + file_failure_cause(appended.error()));
  return true;
}

SetAsideLine set_aside_line(std::string file, std::size_t line, std::string_view text) {
  // Made valid before it is measured, so the limit counts the bytes really shown and the cut below
  // can rely on well-formed characters.
  std::string shown = sanitize_utf8(text);
  if (shown.size() > kSetAsideTextLimit) {
    // The byte at `cut` is the first one dropped. While it is a continuation byte (10xxxxxx) the
    // cut moves back, so no character is split: with a two-byte character at 239 and 240, the cut
    // goes from 240 to 239 and the whole character is left out.
    std::size_t cut = kSetAsideTextLimit;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    shown.resize(cut);
    shown += "\u2026";
  }
  return {std::move(file), line, std::move(shown)};
}

Result<std::vector<SetAsideLine>> read_set_aside_lines(const std::filesystem::path& korvane,
                                                       const std::filesystem::path& relative) {
  std::filesystem::path aside_relative = relative;
  aside_relative += ".unparsed";
  std::vector<SetAsideLine> lines;
  const auto aside = readable_store_path(korvane, aside_relative);
  if (!aside) return lines;
  auto bytes = read_regular_file(*aside, {.max_bytes = file_limits::log});
  if (!bytes) {
    // Only a system failure with ENOENT means that nothing was set aside; every other failure is
    // reported, so lines that exist but cannot be read do not pass for none.
    if (bytes.error().kind == FileReadFailure::Kind::system && bytes.error().error_number == ENOENT) return lines;
    return fail("Failed to read " + aside_relative.filename().string() + ": " + bytes.error().cause);
  }
  std::size_t number = 0;
  for (std::string_view line : split_lines(*bytes)) {
    // Counted before the blank check, so the numbers match the file: "a", a blank line and "b"
    // give 1 and 3.
    ++number;
    if (trim_white_space(line).empty()) continue;
    lines.push_back(set_aside_line(aside_relative.generic_string(), number, line));
  }
  return lines;
}

}  // namespace korvane::store_paths
