// The item store words a failed write "Failed to write backlog item {id}: {e}";
// commands that rewrite an item for a purpose of their own name that purpose.
#pragma once

#include <string>
#include <string_view>

namespace korvane::commands {

// `error` with the store's write prefix replaced by `prefix`; other errors
// (the id check, reading, parsing) unchanged.
inline std::string reworded_write_error(const std::string& error, std::string_view id, std::string_view prefix) {
  const std::string store_prefix = "Failed to write backlog item " + std::string(id) + ": ";
  if (!error.starts_with(store_prefix)) return error;
  return std::string(prefix) + error.substr(store_prefix.size());
}

}  // namespace korvane::commands
