// Room for a text of many megabytes (a file read whole, a listing, a rewrite
// of a large store) made at once and backed by large pages where the system
// offers them: filled page by page, such a text takes a fault every few
// kilobytes, which on a busy machine costs more than the copying itself.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

// `text.reserve(room)`, then the advice for large pages over the reserved
// room. Only advice: where it is refused the text is made as before.
void reserve_large_text(std::string& text, std::size_t room);

}  // namespace korvane
