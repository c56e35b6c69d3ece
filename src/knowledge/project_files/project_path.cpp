// The lexical rule alone misses links a cloned repository can commit, so every
// path is also resolved: its folders must be the real folders they name, and a
// linked file must resolve inside the canonical project root.
#include "knowledge/project_files/project_path.h"

#include <system_error>

#include "base/utf8.h"

namespace korvane::project_files {
namespace {

namespace fs = std::filesystem;

bool lies_inside(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

ProjectTarget target_of(ProjectTarget::Kind kind, fs::path path = {}) { return {kind, std::move(path)}; }

// "C:stuff" is relative to drive C's current folder on Windows, never to the
// project, and this build's path type does not see the drive.
bool begins_with_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

Result<void> check_path_rule(std::string_view path, bool opened_on_disk) {
  if (path.find("..") != std::string_view::npos) return fail(std::string(kTraversalRefusal));
  if (opened_on_disk &&
      (path.starts_with('/') || path.starts_with('\\') || begins_with_drive(path) || fs::path(path).has_root_path()))
    return fail(std::string(kTraversalRefusal));
  return {};
}

std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") components.emplace_back(part);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return components;
}

std::string project_path_text(const std::vector<std::string>& components) {
  std::string joined;
  for (const auto& component : components) {
    if (!joined.empty()) joined += '/';
    joined += component;
  }
  return sanitize_utf8(joined);
}

Result<ProjectTarget> find_project_target(const fs::path& root, std::string_view relative) {
  using Kind = ProjectTarget::Kind;
  std::error_code error;
  const fs::path real_root = fs::canonical(root, error);
  if (error) return target_of(Kind::missing);
  const auto components = path_components(relative);
  if (components.empty()) return target_of(Kind::directory, real_root);

  fs::path parent = real_root;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) parent /= components[i];
  // Any link among the folders makes the canonical form differ from the lexical one.
  if (fs::canonical(parent, error) != parent || error) return target_of(Kind::missing);

  const fs::path full = parent / components.back();
  const fs::file_status own = fs::symlink_status(full, error);
  if (error || !fs::exists(own)) return target_of(Kind::missing);
  if (!fs::is_symlink(own)) return target_of(fs::is_directory(own) ? Kind::directory : Kind::file, full);

  const fs::file_status followed = fs::status(full, error);
  if (error || !fs::exists(followed)) return target_of(Kind::dangling_link, full);
  if (fs::is_directory(followed)) return target_of(Kind::folder_link, full);
  const fs::path resolved = fs::canonical(full, error);
  if (error) return target_of(Kind::dangling_link, full);
  if (!lies_inside(resolved, real_root)) return fail(std::string(kTraversalRefusal));
  return target_of(Kind::file, resolved);
}

}  // namespace korvane::project_files
