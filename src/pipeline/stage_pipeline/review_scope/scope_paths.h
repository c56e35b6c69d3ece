// Matching repository paths against the paths of a review scope: one path
// against one prefix, and many files against many scope paths at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane::stage_pipeline {

// White space trimmed and every "\" as "/".
std::string normalize_listed_path(std::string_view path);

// As normalize_listed_path, trailing "/" removed, and "." as the empty text.
std::string normalize_scope_path(std::string_view path);

// The prefix without its trailing "/" matches the path when it is empty, equal
// to it, or followed by "/" in it; bytes, case-sensitive.
bool path_matches_prefix(std::string_view path, std::string_view prefix);

// Either normalised path empty, or one a prefix of the other.
bool review_scope_path_matches(std::string_view a, std::string_view b);

// The scope paths that match no excluded path, in their order.
std::vector<std::string> retain_paths_not_in(const std::vector<std::string>& paths,
                                             const std::vector<std::string>& excluded);

// Scope paths held by their prefix form in a hash map: a file is matched by
// looking up itself and each of its folders, so many files against many paths
// cost files × path depth, never files × paths.
class ScopePrefixes {
 public:
  explicit ScopePrefixes(const std::vector<std::string>& paths);

  // Whether some scope path matches `file`; each matching one is marked as used.
  bool match(std::string_view file);
  // Whether the scope path (as given to the constructor) has matched a file.
  bool used(std::string_view path) const;

 private:
  bool hit(std::string_view prefix);
  std::unordered_map<std::string, bool> prefixes_;  // prefix -> matched a file
};

}  // namespace korvane::stage_pipeline
