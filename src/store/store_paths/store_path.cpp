// The link check of the stores' paths, and its refusal and warning.
#include "store/store_paths/store_path.h"

#include "base/symbolic_links.h"
#include "base/logging/log.h"

namespace korvane::store_paths {

namespace fs = std::filesystem;

Result<fs::path> writable_store_path(const fs::path& korvane, const fs::path& relative) {
  if (auto link = first_symbolic_link(korvane, relative)) {
    // Only the last component of `korvane` is shown: "/p/.korvane" with "memory/entries.jsonl"
    // reads ".korvane/memory/entries.jsonl", while the link keeps the form the check gave it.
    const fs::path shown = korvane.filename() / relative;
    return fail("Refused " + shown.generic_string() + ": " + link->string() + " is a symbolic link");
  }
  return korvane / relative;
}

std::optional<fs::path> readable_store_path(const fs::path& korvane, const fs::path& relative) {
  const fs::path path = korvane / relative;
  if (auto link = first_symbolic_link(korvane, relative)) {
    // The warning is the only place that gives the reason and the joined path; the caller just
    // gets none.
    logging::log_warn("korvane_lib::store",
                      "[store] skipping " + path.string() + ": " + link->string() + " is a symbolic link");
    return std::nullopt;
  }
  return path;
}

}  // namespace korvane::store_paths
