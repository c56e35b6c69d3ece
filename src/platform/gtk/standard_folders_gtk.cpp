// The standard folders as this desktop names them: the XDG base and user
// folders through GLib, the program's own folder from its executable.
#include <glib.h>

#include <cstdlib>

#include "platform/dirs.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/path_commands.h"
#include "platform/self_process.h"

namespace korvane::platform {
namespace {

std::optional<std::filesystem::path> non_empty(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::filesystem::path(text);
}

}  // namespace

StandardFolders desktop_standard_folders() {
  StandardFolders folders;
  folders.home = home_dir();
  folders.cache = non_empty(g_get_user_cache_dir());
  folders.config = non_empty(g_get_user_config_dir());
  folders.data = non_empty(g_get_user_data_dir());
  // GLib falls back to the cache folder; a runtime folder is only one the session made.
  folders.runtime = non_empty(std::getenv("XDG_RUNTIME_DIR"));
  folders.temp = non_empty(g_get_tmp_dir());
  folders.app_data = app_data_dir();
  if (auto exe = current_executable()) folders.executable_dir = exe->parent_path();
  const std::pair<const char*, GUserDirectory> user[] = {
      {"Audio", G_USER_DIRECTORY_MUSIC},         {"Document", G_USER_DIRECTORY_DOCUMENTS},
      {"Download", G_USER_DIRECTORY_DOWNLOAD},   {"Picture", G_USER_DIRECTORY_PICTURES},
      {"Public", G_USER_DIRECTORY_PUBLIC_SHARE}, {"Video", G_USER_DIRECTORY_VIDEOS},
      {"Desktop", G_USER_DIRECTORY_DESKTOP},     {"Template", G_USER_DIRECTORY_TEMPLATES}};
  for (const auto& [name, which] : user)
    if (auto folder = non_empty(g_get_user_special_dir(which))) folders.user_folders[name] = *folder;
  return folders;
}

}  // namespace korvane::platform
