// Handing back the pages of a program's code that start-up touched and idle no longer needs.
#pragma once

#include <cstddef>
#include <string>

namespace korvane::platform {

// Drops this process's resident pages of `path`'s clean file mappings: its code and its
// read-only data not written since it was mapped. They come back from the file when next
// used. A mapping that holds any written page (relocated data made read-only afterwards, a
// private copy) is left whole, since dropping it would bring back the file's bytes in
// place of the written ones. Returns the KiB that were resident in the mappings dropped.
std::size_t drop_clean_file_pages(const std::string& path);

// The same for every file this process maps: the libraries' code and constants that only
// start-up ran (the toolkit's, the graphics stack's), fonts and other read-only files.
std::size_t drop_every_clean_file_page();

}  // namespace korvane::platform
