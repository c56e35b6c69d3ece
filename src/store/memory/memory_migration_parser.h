// Reading memory entries out of markdown: the bullets of the older memory files
// and the entry lines the current views are rendered with, so the same reader
// serves the one-time migration and the reload of a hand-edited view.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/memory_entry/memory_entry.h"

namespace korvane::memory {

// The entries of one markdown file, in file order, as complete entries:
// a fresh ULID each, the category of the section heading they stand under (or
// the file's default), source and importance from a "[source: …, importance: …]"
// trailer (else "migrated" and 0.5), created and updated now, counters zero.
// Reads no file and never fails: what it cannot read it passes over. An id in
// brackets before the bold summary is dropped, never carried over. `text` is
// valid UTF-8.
std::vector<records::MemoryEntry> parse_legacy_memory_markdown(std::string_view file_name, std::string_view text);

// One entry of a markdown file as read: the entry parse_legacy_memory_markdown
// makes of it, the id in brackets before the bold summary when the line has one
// (what a rendered view writes), and whether a source-and-importance trailer
// was read (else the entry's source and importance are the stand-ins).
struct MemoryViewLine {
  records::MemoryEntry entry;
  std::optional<std::string> tagged_id;
  bool has_trailer = false;
};

// parse_legacy_memory_markdown's entries with what the reload of an edited view
// needs to find the entry each line came from.
std::vector<MemoryViewLine> parse_memory_view_lines(std::string_view file_name, std::string_view text);

// A text with its closing "[source: <task>, importance: <number>]" trailer
// taken off: the text before it (trimmed at its end), and the trailer's source
// and importance (clamped to 0..1). A text that ends in no such trailer
// (one full stop after it allowed) is answered whole, trimmed at its end,
// without them.
struct MemoryTrailerSplit {
  std::string_view text;
  std::optional<std::string> source;
  std::optional<float> importance;
};
MemoryTrailerSplit split_memory_trailer(std::string_view text);

// Whether a line opens an entry of the older memory files ("- **").
bool is_legacy_bullet_line(std::string_view line);

}  // namespace korvane::memory
