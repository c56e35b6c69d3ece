// Path module of the shell: standard folders by name or number, and lexical
// path helpers. Joining never lets an absolute part replace the folder before
// it, so a page cannot steer a resolved folder elsewhere by a leading "/".
#include "platform/gtk/path_commands.h"

#include <array>
#include <vector>

#include "base/codec/command_args.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// The page's numbering of the base folders: index + 1.
constexpr std::array<std::string_view, 23> kBaseDirectoryNames = {
    "Audio",  "Cache",   "Config",     "Data", "LocalData", "Document", "Download",     "Picture",
    "Public", "Video",   "Resource",   "Temp", "AppConfig", "AppData",  "AppLocalData", "AppCache",
    "AppLog", "Desktop", "Executable", "Font", "Home",      "Runtime",  "Template"};

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and the caller must look at the ends
// itself to know about a leading or trailing slash. The parts are views into `path` and last no
// longer than its text.
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    // After the last part this becomes size + 1, which ends the loop.
    at = slash + 1;
  }
  return parts;
}

// Stops at one character, so "a//" becomes "a" while "///" becomes "/" and the root is not lost.
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// An absent folder and an empty path fail alike, so an empty base never reaches the joining code,
// where the result would turn into a relative path.
Result<fs::path> known(const std::optional<fs::path>& folder, std::string_view name) {
  if (!folder || folder->empty()) return fail("The " + std::string(name) + " folder is not known on this system");
  return *folder;
}

Result<fs::path> under(const std::optional<fs::path>& folder, std::string_view name, const fs::path& child) {
  auto base = KORVANE_TRY(known(folder, name));
  // The filesystem's `/` operator drops the base when the child is absolute, so `child` must be
  // relative.
  return base / child;
}

Result<fs::path> folder_named(std::string_view name, const StandardFolders& folders) {
  // The desktop's own entries are looked up first: one stored under a name that is also tested
  // below wins over that test.
  if (auto found = folders.user_folders.find(name); found != folders.user_folders.end())
    return known(found->second, name);
  if (name == "Cache") return known(folders.cache, name);
  if (name == "Config") return known(folders.config, name);
  if (name == "Data" || name == "LocalData") return known(folders.data, name);
  if (name == "Resource") return known(folders.executable_dir, name);
  if (name == "Temp") return known(folders.temp, name);
  if (name == "AppConfig") return under(folders.config, name, folders.app_folder_name);
  if (name == "AppData" || name == "AppLocalData") return known(folders.app_data, name);
  if (name == "AppCache") return under(folders.cache, name, folders.app_folder_name);
  if (name == "AppLog") return under(folders.app_data, name, "logs");
  if (name == "Executable") return under(folders.home, name, ".local/bin");
  if (name == "Font") return under(folders.data, name, "fonts");
  if (name == "Home") return known(folders.home, name);
  if (name == "Runtime") return known(folders.runtime, name);
  return known(std::nullopt, name);  // a user folder the desktop does not name
}

// A string is shown without quotes, anything else as its JSON text, for use in an error message.
std::string describe(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

Result<std::string> string_arg(const nlohmann::json& args, std::string_view key, std::string_view command) {
  auto found = args.is_object() ? args.find(std::string(key)) : args.end();
  // A null value counts as missing. The object test comes first because `found` may only be read
  // when it came from an object's find.
  if (!args.is_object() || found == args.end() || found->is_null())
    return fail(codec::detail::invalid_args(key, command, codec::detail::missing_required_key(key, command)));
  if (!found->is_string()) return fail(codec::detail::invalid_args(key, command, "invalid type: expected a string"));
  return found->get<std::string>();
}

Result<std::vector<std::string>> strings_arg(const nlohmann::json& args, std::string_view key,
                                             std::string_view command) {
  auto found = args.is_object() ? args.find(std::string(key)) : args.end();
  if (!args.is_object() || found == args.end() || found->is_null())
    return fail(codec::detail::invalid_args(key, command, codec::detail::missing_required_key(key, command)));
  std::vector<std::string> parts;
  if (found->is_array()) {
    for (const auto& part : *found) {
      // Stopping early leaves `parts` shorter than the list, which the size comparison below turns
      // into a failure: ["a", 3, "b"] yields one part against three. An empty list passes and
      // gives no parts.
      if (!part.is_string()) break;
      parts.push_back(part.get<std::string>());
    }
    if (parts.size() == found->size()) return parts;
  }
  return fail(codec::detail::invalid_args(key, command, "invalid type: expected a list of strings"));
}

}  // namespace

// Takes a number from 1 to 23 (1 is "Audio", 23 is "Template") or one of the same names with its
// exact case. Anything else, including 0, a fraction or null, leaves `name` empty and fails with
// the value in the message.
Result<fs::path> resolve_base_directory(const nlohmann::json& directory, const StandardFolders& folders) {
  std::string_view name;
  if (directory.is_number_integer()) {
    auto number = directory.get<long long>();
    if (number >= 1 && number <= static_cast<long long>(kBaseDirectoryNames.size()))
      name = kBaseDirectoryNames[static_cast<std::size_t>(number - 1)];
  } else if (directory.is_string()) {
    for (auto candidate : kBaseDirectoryNames)
      if (candidate == directory.get_ref<const std::string&>()) name = candidate;
  }
  if (name.empty()) return fail("Unknown base directory: " + describe(directory));
  return folder_named(name, folders);
}

// Works on the text alone: the disk is not read and symbolic links are not followed.
// "/a/./b//../c/" becomes "/a/c/"; a trailing slash survives.
std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (auto part : split_components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // ".." removes the name before it. With no name left to remove it is kept in a relative
      // path, so "a/../../b" becomes "../b", and dropped in an absolute one, since nothing lies
      // above the root.
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Everything cancelled out, as in "a/..". An absolute path already holds its "/" here and so is
  // never empty.
  if (out.empty()) out = ".";
  if (trailing && out.back() != '/') out += '/';
  return out;
}

// Parts are glued as text, so a leading slash only doubles the separator: "/home/u" and "/etc"
// give "/home/u//etc", then "/home/u/etc". Empty parts are skipped, or an empty first part would
// make the result absolute. No parts at all give ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

// Trailing slashes don't count as a level: "/a/b/" gives "/a". A bare name gives ".".
std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  std::string_view trimmed = strip_trailing_slashes(path);
  std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (trimmed == "/") return "/";
  std::string_view parent = trimmed.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // The parent is empty when the only slash was the leading one, as in "/a", whose parent is the
  // root.
  return parent.empty() ? "/" : std::string(parent);
}

// Trailing slashes are ignored, so "/a/b.txt/" gives "b.txt", or "b" with the suffix ".txt".
std::string path_basename(std::string_view path, std::string_view suffix) {
  std::string_view trimmed = strip_trailing_slashes(path);
  if (trimmed == "/") return "";
  std::size_t slash = trimmed.rfind('/');
  std::string_view base = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  // The name must be longer than the suffix, so ".txt" with the suffix ".txt" stays whole instead
  // of becoming empty.
  if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) base.remove_suffix(suffix.size());
  return std::string(base);
}

std::string path_extname(std::string_view path) {
  std::string base = path_basename(path);
  if (base == "." || base == "..") return "";
  std::size_t dot = base.rfind('.');
  // A dot at the front marks a hidden name, not an extension: ".profile" gives "", while
  // "a.tar.gz" gives ".gz".
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

// Unlike join_paths, an absolute part here replaces what stands before it.
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string resolved;
  bool absolute = false;
  // Reads from the right and stops at the first absolute part: "/a", "b", "/c", "d" builds "d",
  // then "/c/d", and the first two are not looked at.
  for (auto part = parts.rbegin(); part != parts.rend() && !absolute; ++part) {
    if (part->empty()) continue;
    resolved = resolved.empty() ? *part : *part + "/" + resolved;
    absolute = part->front() == '/';
  }
  // Without an absolute part the result hangs below `cwd`; with no parts it is `cwd` itself.
  if (!absolute) resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
  std::string out = normalize_path(resolved);
  // normalize_path keeps a trailing slash, which a resolved path must not have; the root alone
  // keeps its own.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

Result<nlohmann::json> run_path_command(std::string_view command, const nlohmann::json& args,
                                        const StandardFolders& folders, std::string_view cwd) {
  if (command == "resolve_directory") {
    // A missing directory becomes null, which resolve_base_directory refuses.
    auto directory = args.is_object() && args.contains("directory") ? args["directory"] : nlohmann::json();
    auto folder = KORVANE_TRY(resolve_base_directory(directory, folders));
    std::string path;
    if (args.contains("path") && args["path"].is_string()) path = args["path"].get<std::string>();
    // join_paths keeps an absolute `path` below the folder; an empty one gives the folder alone.
    return join_paths({folder.string(), path});
  }
  if (command == "resolve") {
    auto parts = KORVANE_TRY(strings_arg(args, "paths", command));
    return resolve_paths(parts, cwd);
  }
  if (command == "join") {
    auto parts = KORVANE_TRY(strings_arg(args, "paths", command));
    return join_paths(parts);
  }
  if (command == "normalize" || command == "dirname" || command == "extname" || command == "basename" ||
      command == "is_absolute") {
    auto path = KORVANE_TRY(string_arg(args, "path", command));
    if (command == "normalize") return normalize_path(path);
    if (command == "dirname") return path_dirname(path);
    if (command == "extname") return path_extname(path);
    if (command == "is_absolute") return !path.empty() && path.front() == '/';
    std::string suffix;
    // The suffix is optional: one that is missing or not a string counts as none, whereas a bad
    // `path` fails the command.
    if (args.contains("ext") && args["ext"].is_string()) suffix = args["ext"].get<std::string>();
    return path_basename(path, suffix);
  }
  return fail("Command plugin:path|" + std::string(command) + " not found");
}

}  // namespace korvane::platform
