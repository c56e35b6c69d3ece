// Reading memory entries out of markdown: the bullets of the older memory files
// and the entry lines the current views are rendered with, so the same reader
// serves the one-time migration and the reload of a hand-edited view.
#pragma once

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

// Whether a line opens an entry of the older memory files ("- **").
bool is_legacy_bullet_line(std::string_view line);

}  // namespace korvane::memory
