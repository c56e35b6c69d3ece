// Gitignore lines to rules: comments and blank lines skipped, "!" negation,
// a leading "/" or an inner "/" anchoring to the root, a trailing "/" for
// folders only; an unanchored pattern matches at any depth.
#include "git/gitignore/gitignore_matcher.h"
#include "base/read_text_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/io_error.h"
#include "base/utf8.h"

namespace korvane::gitignore {
namespace {

namespace fs = std::filesystem;

bool is_trailing_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

fs::path without_dot_slash(fs::path path) {
  const std::string text = path.string();
  if (text.starts_with("./")) return fs::path(text.substr(2));
  return path;
}

}  // namespace

Result<GitignoreMatcher> GitignoreMatcher::parse(const fs::path& root, std::string_view text) {
  GitignoreMatcher matcher;
  matcher.root_ = without_dot_slash(root);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    auto line_error = [&](std::string_view message) {
      return fail("line " + std::to_string(line_number) + ": " + std::string(message));
    };
    if (!is_valid_utf8(line)) return line_error("stream did not contain valid UTF-8");
    if (line.starts_with('#')) continue;
    if (!line.ends_with("\\ ")) {
      while (!line.empty() && is_trailing_blank(line.back())) line.remove_suffix(1);
    }
    if (line.empty()) continue;

    Rule rule;
    rule.original = std::string(line);
    bool anchored = false;
    if (line.starts_with("\\!") || line.starts_with("\\#")) {
      line.remove_prefix(1);
    } else {
      if (line.starts_with('!')) {
        rule.whitelist = true;
        line.remove_prefix(1);
      }
      if (line.starts_with('/')) {
        line.remove_prefix(1);
        anchored = true;
      }
    }
    if (line.ends_with('/')) {
      rule.only_dir = true;
      line.remove_suffix(1);
      if (line.ends_with('\\')) line.remove_suffix(1);
    }
    std::string pattern(line);
    if (!anchored && pattern.find('/') == std::string::npos && !pattern.starts_with("**/") && pattern != "**") {
      pattern = "**/" + pattern;
    }
    // "dir/**" means what is inside the folder, not the folder itself.
    if (pattern.ends_with("/**")) pattern += "/*";
    auto glob = Glob::compile(pattern);
    if (!glob) return line_error("error parsing glob '" + rule.original + "': " + glob.error());
    rule.glob = std::move(*glob);
    matcher.rules_.push_back(std::move(rule));
  }
  return matcher;
}

std::optional<std::string> GitignoreMatcher::relative(const fs::path& path) const {
  const fs::path candidate = without_dot_slash(path);
  if (candidate.is_relative()) return candidate.generic_string();
  auto root_part = root_.begin();
  auto path_part = candidate.begin();
  for (; root_part != root_.end(); ++root_part, ++path_part) {
    if (root_part->empty()) continue;  // a trailing "/" of the root
    if (path_part == candidate.end() || *path_part != *root_part) return std::nullopt;
  }
  fs::path rest;
  for (; path_part != candidate.end(); ++path_part) rest /= *path_part;
  return rest.generic_string();
}

Match GitignoreMatcher::matched_relative(std::string_view relative, bool is_dir) const {
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->only_dir && !is_dir) continue;
    if (rule->glob.matches(relative)) return rule->whitelist ? Match::whitelist : Match::ignore;
  }
  return Match::none;
}

Match GitignoreMatcher::matched(const fs::path& path, bool is_dir) const {
  auto rel = relative(path);
  if (!rel || rel->empty()) return Match::none;
  return matched_relative(*rel, is_dir);
}

Match GitignoreMatcher::matched_path_or_any_parents(const fs::path& path, bool is_dir) const {
  auto rel = relative(path);
  if (!rel) return Match::none;
  std::string_view rest = *rel;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  bool dir = is_dir;
  while (!rest.empty()) {
    const Match match = matched_relative(rest, dir);
    if (match != Match::none) return match;
    const std::size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos) break;
    rest = rest.substr(0, slash);
    dir = true;
  }
  return Match::none;
}

std::optional<GitignoreMatcher> load_gitignore_matcher(const fs::path& root) {
  const fs::path file = root / ".gitignore";
  auto warn = [&](const std::string& error) {
    const std::string line = "Warning: Failed to read .gitignore at " + file.string() + ": " + error + "\n";
    std::fputs(line.c_str(), stderr);
  };
  auto read = read_text_file(file);
  if (!read) {
    warn(read.error());
    return std::nullopt;
  }
  const std::string& text = *read;
  auto matcher = GitignoreMatcher::parse(root, text);
  if (!matcher) {
    warn(matcher.error());
    return std::nullopt;
  }
  return std::move(*matcher);
}

}  // namespace korvane::gitignore
