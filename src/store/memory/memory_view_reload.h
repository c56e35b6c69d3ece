// The entries after a builder's hand edit of one memory view is taken in: each
// edited line is matched to the entry it was rendered from, so what the builder
// did not change (the id, the counters, the dates, the supersession links) stays,
// and the archived entries, which no view shows, are never touched.
#pragma once

#include <string_view>
#include <vector>

#include "records/memory_entry/memory_entry.h"

namespace korvane::memory {

// `stored` (entries.jsonl in file order) with the edit of `file` taken in:
// - a line whose bracketed id is that of an active entry of the view's
//   categories is that entry; each field the line changed against the entry's own
//   rendering (summary, content, source and importance when the line carries a
//   trailer, the category of its section heading) is taken, and `updatedAt`
//   becomes `now` when any was;
// - a line without an id, or with one no active entry of the view holds, is
//   matched by its summary to an active entry of the view no line has claimed;
// - any other line is a new entry (a fresh id, created `now`), appended in file
//   order;
// - an active entry of the view that no line claims was deleted from the file:
//   it is archived (updated `now`), never dropped, so the deletion can be undone.
// Entries of other views and of unknown categories stay as they are. An id held
// by two stored entries changes both, as the store's own edits do.
std::vector<records::MemoryEntry> take_in_edited_view(std::vector<records::MemoryEntry> stored, std::string_view file,
                                                      std::string_view edited_text, std::string_view now);

}  // namespace korvane::memory
