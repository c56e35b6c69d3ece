// Path helpers of the guards (POSIX rules).
#include "guards/hook_paths.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

namespace korvane::guards {
namespace fs = std::filesystem;

namespace {

// Enough for any sane chain of links; a loop ends here as unresolvable.
constexpr int kMaxLinkHops = 40;

bool is_dot_name(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

// The views point into the caller's text, which must outlive them. "/a//./b/" gives "/", "a", "b";
// a ".." is kept as a name and not resolved.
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

// Whole names are compared, so /a/bc is not within /a/b although the text begins alike. The
// leading "/" component keeps a relative path from matching an absolute folder.
std::optional<std::vector<std::string_view>> strip_folder(std::string_view path,
                                                          std::string_view folder) {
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

bool path_within(std::string_view path, std::string_view folder) {
  return strip_folder(path, folder).has_value();
}

std::optional<std::string> canonical_form(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  fs::path resolved = fs::canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  return std::move(resolved).native();
}

// Each pass either settles the path or follows one dangling link. If /w/l points to the missing
// sub/f, the next pass judges /w/sub/f and returns it when /w/sub exists. Only the final name may
// be missing; an unresolvable parent gives none.
std::optional<std::string> canonicalize_or_parent(std::string_view path) {
  std::string current(path);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (auto resolved = canonical_form(current)) return resolved;
    const fs::path as_path(current);
    if (!as_path.has_parent_path() || !as_path.has_filename()) return std::nullopt;
    const std::string name = as_path.filename().native();
    // Joining "." or ".." onto the resolved parent would give a path that is no longer canonical.
    if (is_dot_name(name)) return std::nullopt;
    auto parent = canonical_form(as_path.parent_path().native());
    if (!parent) return std::nullopt;
    std::string joined = join_path(*parent, name);

    // A write through a dangling link creates the link's target, so judge that.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(joined, ec);
    if (ec || !fs::is_symlink(status)) return joined;
    fs::path target = fs::read_symlink(joined, ec);
    if (ec) return std::nullopt;
    // A relative target counts from the folder holding the link, not from the working directory.
    // Any ".." in it is resolved by the next pass.
    current = target.is_absolute() ? target.native() : join_path(*parent, target.native());
  }
  return std::nullopt;
}

// Links are not consulted, so the result can differ from the path on disk when a name before ".."
// is a link. "/a/../../b" gives "/b", "../a/../../b" gives "../../b", and "a/.." gives an empty
// text.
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

// Since "." components are dropped, "/x/." gives "x".
std::optional<std::string_view> final_component(std::string_view path) {
  auto components = path_components(path);
  if (components.empty()) return std::nullopt;
  std::string_view last = components.back();
  if (last == "/" || last == "..") return std::nullopt;
  return last;
}

// An empty folder adds no separator, which keeps the result relative, and a folder of "/" is not
// given a second one.
std::string join_path(std::string_view folder, std::string_view rest) {
  std::string out(folder);
  if (!out.empty() && !out.ends_with('/')) out += '/';
  out += rest;
  return out;
}

}  // namespace korvane::guards
