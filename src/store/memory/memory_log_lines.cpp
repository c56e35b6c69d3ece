// Reading the memory folder's logs line by line, rotated generation first.
#include "store/memory/memory_log_lines.h"

#include <string>
#include <system_error>

#include "base/read_text_file.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "store/memory/memory_store.h"

namespace korvane::memory {

// Hands the visitor the non-blank lines of the rotated log, then of the live one, and stops with
// an error at the first existing file it cannot read; the text views point into a buffer freed
// after each file, so a visitor that keeps text must copy it.
Result<void> visit_log_lines(const std::filesystem::path& root, std::string_view name,
                             const std::function<void(const LogLine&)>& visit) {
  const std::string live(name);
  for (const bool rotated : {true, false}) {
    const auto file = readable_memory_file(root, rotated ? live + ".1" : live);
    if (!file) continue;
    std::error_code error;
    if (!std::filesystem::exists(*file, error)) continue;
    auto text = read_text_file(*file, {.max_bytes = file_limits::log});
    if (!text) return fail("Failed to read " + file->string() + ": " + text.error());
    for (std::string_view line : split_lines(*text)) {
      // Taken before trimming: " ab \ncd" gives 4, then 7.
      const std::size_t ends_at = static_cast<std::size_t>(line.data() - text->data()) + line.size();
      line = trim_white_space(line);
      if (!line.empty()) visit({line, rotated, ends_at});
    }
  }
  return {};
}

}  // namespace korvane::memory
