// The project root's .gitignore as a matcher: whether a path below the root is
// ignored, explicitly kept by a "!" rule, or matched by no rule. Only the one
// file is read; nested .gitignore files, .git/info/exclude and the user's
// global excludes are not consulted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "git/gitignore/glob.h"

namespace korvane::gitignore {

enum class Match { none, ignore, whitelist };

class GitignoreMatcher {
 public:
  // The rules of `text` (a .gitignore file's content) rooted at `root`. Fails
  // on the first line that is not a valid pattern: "line 3: error parsing
  // glob '{a': unclosed alternate group; missing '}'".
  static Result<GitignoreMatcher> parse(const std::filesystem::path& root, std::string_view text);

  // The last rule that matches the path itself (relative to the root, or
  // absolute below it); directory-only rules apply only when `is_dir`.
  Match matched(const std::filesystem::path& path, bool is_dir) const;

  // The path, then each parent folder nearest first, until a rule applies.
  Match matched_path_or_any_parents(const std::filesystem::path& path, bool is_dir) const;

  // True only when the answer of matched_path_or_any_parents is `ignore`.
  bool is_ignored(const std::filesystem::path& path, bool is_dir) const {
    return matched_path_or_any_parents(path, is_dir) == Match::ignore;
  }

  const std::filesystem::path& root() const { return root_; }

 private:
  struct Rule {
    std::string original;
    Glob glob;
    bool whitelist = false;
    bool only_dir = false;
  };

  // The path relative to the root in "/" form; none for a path outside it.
  std::optional<std::string> relative(const std::filesystem::path& path) const;
  Match matched_relative(std::string_view relative, bool is_dir) const;

  std::filesystem::path root_;
  std::vector<Rule> rules_;
};

// Reads `<root>/.gitignore`. When it cannot be read or holds an invalid line,
// writes "Warning: Failed to read .gitignore at <path>: <error>" on standard
// error and gives none, which callers treat as "nothing is ignored".
std::optional<GitignoreMatcher> load_gitignore_matcher(const std::filesystem::path& root);

}  // namespace korvane::gitignore
