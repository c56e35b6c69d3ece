// The design commands read through find_project_target like the viewers, so a
// committed link named "x.png" cannot hand out a file from outside the project.
#include "knowledge/project_files/design_files.h"

#include <algorithm>
#include <system_error>

#include "base/ascii_case.h"
#include "base/base64.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "knowledge/project_files/project_path.h"

namespace korvane::project_files {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestTaskId = 255;
constexpr std::size_t kLongestFileName = 256;

// Neither slash nor backslash is in this set, so a name that passes is a single path segment.
bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool is_design_name(std::string_view name, std::string_view extension) {
  // Refusing a leading dot rules out "." and "..", hidden files and a bare ".png".
  if (name.empty() || name.size() > kLongestFileName || name.starts_with('.')) return false;
  if (!std::all_of(name.begin(), name.end(), is_name_char)) return false;
  // Only the name is lowered, so callers must give the extension in lower case. "Logo.PNG" counts
  // as a picture.
  return ascii_lower(name).ends_with(extension);
}

bool is_asset_name(std::string_view name) { return is_design_name(name, ".png"); }
bool is_mockup_name(std::string_view name) { return is_design_name(name, ".html"); }

// What differs between pictures and mockups, so that design_file can run the same checks in the
// same order for both.
struct DesignKind {
  bool (*valid_name)(std::string_view);
  std::string_view missing;  // "Asset not found: "
  std::size_t limit;
  std::string_view too_large;
};

constexpr DesignKind kAsset{is_asset_name, "Asset not found: ", kDesignAssetLimit,
                            "Asset too large (exceeds 5 MB limit)"};
constexpr DesignKind kMockup{is_mockup_name, "Mockup not found: ", kDesignMockupLimit,
                             "Mockup too large (exceeds 2 MB limit)"};

std::string task_folder_path(std::string_view task_id) { return ".korvane/tasks/" + std::string(task_id); }

// Steps shared by the picture and the mockup, up to where the bytes are read.
Result<fs::path> design_file(const fs::path& root, std::string_view task_id, std::string_view filename,
                             const DesignKind& kind) {
  // The id and the file name are joined into a path as plain text below, so both checks must come
  // before the lookup.
  KORVANE_TRY(check_design_task_id(task_id));
  if (!kind.valid_name(filename)) return fail("Invalid filename");
  using Kind = ProjectTarget::Kind;
  const ProjectTarget target =
      KORVANE_TRY(find_project_target(root, task_folder_path(task_id) + "/" + std::string(filename)));
  // A link whose target does not exist is answered like a file that is not there.
  if (target.kind == Kind::missing || target.kind == Kind::dangling_link)
    return fail(std::string(kind.missing) + std::string(filename));
  if (target.kind == Kind::directory || target.kind == Kind::folder_link) return fail("Path is a directory");
  std::error_code error;
  const auto size = fs::file_size(target.path, error);
  if (error) return fail("Cannot read file metadata: " + io_error_text(error));
  // The size is checked before the caller loads any bytes. A file of exactly the limit passes:
  // 5242880 bytes is accepted for a picture, 5242881 is refused.
  if (size > kind.limit) return fail(std::string(kind.too_large));
  return target.path;
}

}  // namespace

Result<void> check_design_task_id(std::string_view task_id) {
  // "." and ".." consist of allowed characters and would lead out of the task's own folder, so
  // they are refused by name. The empty test is needed because all_of is true for an empty id.
  const bool valid = !task_id.empty() && task_id.size() <= kLongestTaskId && task_id != "." && task_id != ".." &&
                     std::all_of(task_id.begin(), task_id.end(), is_name_char);
  if (valid) return {};
  return fail("Invalid task id");
}

Result<std::vector<std::string>> list_design_assets(const fs::path& root, std::string_view task_id) {
  KORVANE_TRY(check_design_task_id(task_id));
  const ProjectTarget folder = KORVANE_TRY(find_project_target(root, task_folder_path(task_id)));
  std::vector<std::string> names;
  // No folder means no designs rather than an error. A file or a folder link in its place also
  // gives the empty list.
  if (folder.kind != ProjectTarget::Kind::directory) return names;
  std::error_code error;
  fs::directory_iterator it(folder.path, error);
  if (error) return fail("Failed to list task folder: " + io_error_text(error));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    // The same name rules as in the read functions, so a listed name is never refused there as an
    // invalid filename.
    if (!is_asset_name(name) && !is_mockup_name(name)) continue;
    std::error_code ignored;
    // A folder named "x.png" is left out, and so is an entry whose type cannot be read; neither
    // fails the listing.
    if (fs::is_regular_file(it->path(), ignored)) names.push_back(name);
  }
  // Directory iteration has no defined order, so sorting keeps the reply the same from call to
  // call.
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::string> read_design_asset(const fs::path& root, std::string_view task_id, std::string_view filename) {
  const fs::path file = KORVANE_TRY(design_file(root, task_id, filename, kAsset));
  auto bytes = read_file_bytes(file);
  if (!bytes) return fail("Failed to read asset: " + bytes.error());
  // Base64 turns every 3 bytes into 4 characters, so a picture at the limit becomes a text of
  // about 7 million characters.
  return "data:image/png;base64," + base64_encode(*bytes);
}

Result<std::string> read_design_mockup(const fs::path& root, std::string_view task_id, std::string_view filename) {
  // The mockup goes through the same checks as the picture, but is returned as plain text and not
  // as a data URL.
  const fs::path file = KORVANE_TRY(design_file(root, task_id, filename, kMockup));
  auto text = read_text_file(file);
  if (!text) return fail("Failed to read mockup: " + text.error());
  return std::move(*text);
}

}  // namespace korvane::project_files
