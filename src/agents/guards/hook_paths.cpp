// Path helpers of the guards (POSIX rules).
#include "agents/guards/hook_paths.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

namespace korvane::guards {
namespace fs = std::filesystem;

namespace {

// Enough for any sane chain of links; a loop ends here as unresolvable.
constexpr int kMaxLinkHops = 40;

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> components;
  if (path.starts_with('/')) components.push_back(path.substr(0, 1));
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(pos, end - pos);
    if (!name.empty() && name != ".") components.push_back(name);
    pos = end + 1;
  }
  return components;
}

std::optional<std::vector<std::string_view>> strip_folder(std::string_view path, std::string_view folder) {
  auto path_parts = path_components(path);
  auto folder_parts = path_components(folder);
  if (folder_parts.size() > path_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < folder_parts.size(); ++i) {
    if (path_parts[i] != folder_parts[i]) return std::nullopt;
  }
  const auto prefix_length = static_cast<std::ptrdiff_t>(folder_parts.size());
  path_parts.erase(path_parts.begin(), path_parts.begin() + prefix_length);
  return path_parts;
}

bool path_within(std::string_view path, std::string_view folder) { return strip_folder(path, folder).has_value(); }

std::optional<std::string> canonical_form(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  fs::path resolved = fs::canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  return std::move(resolved).native();
}

namespace {

// The folder holding a canonical path ("/" for "/" itself).
std::string parent_of(const std::string& resolved) {
  const std::size_t slash = resolved.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : resolved.substr(0, slash);
}

// Walks an absolute path name by name as the system does, on to where a write would
// create what is missing: a ".." after a missing name takes that name back (the folder
// would have been made), a link is replaced by its target, and once a name is missing
// the rest is only appended. None when the links chain on too long.
std::optional<std::string> walk_to_target(std::string_view absolute) {
  std::vector<std::string> pending;  // names still to walk, the next one last
  auto push_front = [&pending](std::string_view path) {
    auto names = path_components(path);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (*it != "/") pending.emplace_back(*it);
    }
  };
  push_front(absolute);
  std::string current = "/";  // exists, and no link
  std::vector<std::string> missing;
  int hops = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == "..") {
      if (!missing.empty()) {
        missing.pop_back();
      } else {
        current = parent_of(current);
      }
      continue;
    }
    if (!missing.empty()) {
      missing.push_back(std::move(name));
      continue;
    }
    std::string next = join_path(current, name);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(next, ec);
    if (ec || !fs::exists(status)) {
      missing.push_back(std::move(name));
      continue;
    }
    if (!fs::is_symlink(status)) {
      current = std::move(next);
      continue;
    }
    if (++hops > kMaxLinkHops) return std::nullopt;
    const fs::path target = fs::read_symlink(next, ec);
    if (ec) return std::nullopt;
    if (target.is_absolute()) current = "/";
    push_front(target.native());
  }
  for (const std::string& name : missing) current = join_path(current, name);
  return current;
}

}  // namespace

std::vector<std::string> resolve_targets(std::string_view path) {
  if (path.empty()) return {};
  if (path.find('/') == std::string_view::npos) {
    if (auto resolved = canonical_form(path)) return {std::move(*resolved)};
    return {};
  }
  std::string absolute(path);
  if (!path.starts_with('/')) {
    std::error_code ec;
    const fs::path working = fs::current_path(ec);
    if (ec) return {};
    absolute = join_path(working.native(), path);
  }
  auto normalised = walk_to_target(normalize_lexically(absolute));
  auto as_named = walk_to_target(absolute);
  if (!normalised || !as_named) return {};
  std::vector<std::string> targets{std::move(*normalised)};
  if (*as_named != targets.front()) targets.push_back(std::move(*as_named));
  return targets;
}

bool all_within(const std::vector<std::string>& targets, std::string_view folder) {
  if (targets.empty()) return false;
  for (const std::string& target : targets) {
    if (!path_within(target, folder)) return false;
  }
  return true;
}

bool same_file(std::string_view a, std::string_view b) {
  std::error_code ec;
  const bool same = fs::equivalent(fs::path(a), fs::path(b), ec);
  return !ec && same;
}

std::string normalize_lexically(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  for (std::string_view name : path_components(path)) {
    if (name == "/") continue;
    if (name == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(name);  // a relative path really does reach above its start
      }
      continue;
    }
    kept.push_back(name);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out;
}

std::optional<std::string_view> final_component(std::string_view path) {
  auto components = path_components(path);
  if (components.empty()) return std::nullopt;
  std::string_view last = components.back();
  if (last == "/" || last == "..") return std::nullopt;
  return last;
}

std::string join_path(std::string_view folder, std::string_view rest) {
  std::string out(folder);
  if (!out.empty() && !out.ends_with('/')) out += '/';
  out += rest;
  return out;
}

}  // namespace korvane::guards
