// The granted command keys by module and the check the bridge runs on every call.
#include "platform/app_context/permission_set.h"

#include <regex>

namespace korvane::app_context {
namespace {

// Decides whether a window's page may run a command. resolved_permission_set flattens the static
// module table into full command keys, each holding grants for the window "main" and local
// content. check_command then looks a key up in the set it is given and tests the grants' origin
// and window patterns through label_matches. shell_open_target_allowed stands apart: it checks the
// target of an open, not the right to call it.
struct ModuleGrants {
  const char* module;
  std::vector<const char*> commands;
};

// One entry per granting permission; a command several permissions name holds
// one grant for each.
const std::vector<ModuleGrants>& granted_commands() {
  static const std::vector<ModuleGrants> table = {
      {"app",
       {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
        "supports_multiple_windows"}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"}},
      {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"window", {"get_all_windows",    "scale_factor",
                  "inner_position",     "outer_position",
                  "inner_size",         "outer_size",
                  "is_fullscreen",      "is_minimized",
                  "is_maximized",       "is_focused",
                  "is_decorated",       "is_resizable",
                  "is_maximizable",     "is_minimizable",
                  "is_closable",        "is_visible",
                  "is_enabled",         "title",
                  "current_monitor",    "primary_monitor",
                  "monitor_from_point", "available_monitors",
                  "cursor_position",    "theme",
                  "is_always_on_top",   "activity_name",
                  "scene_identifier",   "internal_toggle_maximize"}},
      {"window", {"set_title"}},
      {"dialog", {"message", "save", "open"}},
      {"process", {"restart"}},
      {"shell", {"open"}},
      {"updater", {"check", "download", "install", "download_and_install"}},
  };
  return table;
}

}  // namespace

PermissionSet resolved_permission_set() {
  PermissionSet set;
  for (const auto& module : granted_commands()) {
    for (const char* command : module.commands) {
      std::string key = std::string("plugin:") + module.module + "|" + command;
      // The module is part of the key, so "plugin:dialog|open" and "plugin:shell|open" are granted
      // separately. A key met again gains another grant instead of replacing the first.
      set.allowed[key].push_back(Grant{{"main"}, true});
    }
  }
  return set;
}

bool label_matches(std::string_view pattern, std::string_view label) {
  // The whole label must be used up: "main" does not match "main2".
  if (pattern.empty()) return label.empty();
  if (pattern.front() == '*') {
    // The star tries every remaining suffix, the empty one included. With "ma*" and "main", "m"
    // and "a" are consumed, then skips 0 and 1 leave "in" and "n", which fail, and skip 2 leaves
    // "", which matches.
    for (std::size_t skip = 0; skip <= label.size(); ++skip)
      if (label_matches(pattern.substr(1), label.substr(skip))) return true;
    return false;
  }
  if (label.empty()) return false;
  if (pattern.front() != '?' && pattern.front() != label.front()) return false;
  return label_matches(pattern.substr(1), label.substr(1));
}

Result<void> check_command(const PermissionSet& set, std::string_view command, std::string_view window_label,
                           bool from_local_content) {
  bool plugin = command.starts_with("plugin:");
  // An application command that misses this shortcut goes through the same lookup as a plug-in
  // command. The resolved set holds only "plugin:" keys, so there it ends in the failure below.
  if (!plugin && from_local_content && !set.has_app_manifest) return {};
  if (auto found = set.allowed.find(command); found != set.allowed.end()) {
    for (const auto& grant : found->second) {
      // An unsuitable grant is skipped rather than refused, since one later grant that fits both
      // origin and window is enough.
      if (grant.local_content_only && !from_local_content) continue;
      for (const auto& pattern : grant.window_patterns)
        if (label_matches(pattern, window_label)) return {};
    }
  }
  return fail("Command " + std::string(command) + " not allowed by ACL");
}

bool shell_open_target_allowed(std::string_view target) {
  // The scheme must be lower case and be followed by a word character and at least one more
  // character: "tel:12" passes, "tel:1" does not.
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(target.begin(), target.end(), pattern);
}

}  // namespace korvane::app_context
