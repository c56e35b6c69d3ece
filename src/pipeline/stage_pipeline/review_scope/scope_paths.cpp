// Matching repository paths against the paths of a review scope.
#include "pipeline/stage_pipeline/review_scope/scope_paths.h"

#include <algorithm>

#include "base/utf8.h"

namespace korvane::stage_pipeline {
namespace {

// Compares paths as text, without touching the file system, on whole folder names. The free
// functions compare one pair at a time, while ScopePrefixes looks up many files in a map and
// remembers which prefixes were hit. Its match() calls must therefore come before used() is asked.
std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string normalize_listed_path(std::string_view path) {
  std::string out(trim_white_space(path));
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string normalize_scope_path(std::string_view path) {
  // Slashes go before the "." test, so ".\" becomes "./", then "." and finally the empty text.
  std::string out(without_trailing_slashes(normalize_listed_path(path)));
  if (out == ".") out.clear();
  return out;
}

bool path_matches_prefix(std::string_view path, std::string_view prefix) {
  prefix = without_trailing_slashes(prefix);
  if (prefix.empty() || path == prefix) return true;
  // The length test guards the index, and the slash test keeps "src" from matching "srcx/a" while
  // it matches "src/a".
  return path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '/';
}

bool review_scope_path_matches(std::string_view a, std::string_view b) {
  const std::string left = normalize_scope_path(a);
  const std::string right = normalize_scope_path(b);
  if (left.empty() || right.empty()) return true;
  // Both directions count, so "src" and "src/a" match whichever comes first.
  return path_matches_prefix(left, right) || path_matches_prefix(right, left);
}

std::vector<std::string> retain_paths_not_in(const std::vector<std::string>& paths,
                                             const std::vector<std::string>& excluded) {
  // Exclusion works downwards only: excluding "src" removes "src/a", but excluding "src/a" keeps
  // "src".
  ScopePrefixes excluded_prefixes(excluded);
  std::vector<std::string> kept;
  for (const auto& path : paths)
    if (!excluded_prefixes.match(path)) kept.push_back(path);
  return kept;
}

ScopePrefixes::ScopePrefixes(const std::vector<std::string>& paths) {
  // "src" and "src/" share one entry, and so one mark.
  for (const auto& path : paths) prefixes_.emplace(std::string(without_trailing_slashes(path)), false);
}

bool ScopePrefixes::hit(std::string_view prefix) {
  auto found = prefixes_.find(std::string(prefix));
  if (found == prefixes_.end()) return false;
  found->second = true;
  return true;
}

bool ScopePrefixes::match(std::string_view file) {
  // A scope path that was empty or only slashes is stored under the empty key and matches every
  // file.
  bool matched = hit("");
  // The file itself and each folder on its way: "a/b/c", "a/b", "a".
  std::string_view prefix = file;
  while (true) {
    // hit() stands first so that it still runs after a match; with "src" and "src/a" both in the
    // map, the file "src/a/b" marks both.
    matched = hit(prefix) || matched;
    const std::size_t slash = prefix.rfind('/');
    if (slash == std::string_view::npos) break;
    prefix = prefix.substr(0, slash);
  }
  return matched;
}

bool ScopePrefixes::used(std::string_view path) const {
  auto found = prefixes_.find(std::string(without_trailing_slashes(path)));
  return found != prefixes_.end() && found->second;
}

}  // namespace korvane::stage_pipeline
