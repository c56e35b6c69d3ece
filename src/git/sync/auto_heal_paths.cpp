// The allowlist of the bookkeeping files whose conflicts auto-heal settles itself.
#include "git/sync/auto_heal.h"

namespace korvane::sync {

bool is_auto_healable_path(std::string_view path) {
  if (path == ".korvane/README.md" || path == ".korvane/sync-log.json") return true;
  constexpr std::string_view kMemoryPrefix = ".korvane/memory/";
  if (!path.starts_with(kMemoryPrefix)) return false;
  const std::string_view name = path.substr(kMemoryPrefix.size());
  // Sub-folders of the memory folder hold nothing the heal rewrites.
  if (name.find('/') != std::string_view::npos) return false;
  return name.ends_with(".jsonl") || name.ends_with(".md") || name == "project.json";
}

std::vector<std::string> collect_matching_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> outside;
  for (const std::string& path : paths) {
    if (!is_auto_healable_path(path)) outside.push_back(path);
  }
  return outside;
}

}  // namespace korvane::sync
