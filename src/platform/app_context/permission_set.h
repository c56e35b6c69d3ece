// The webview's permission set: which of the shell's own commands
// ("plugin:<module>|<command>") the page of which window may call. Fixed when
// the program is built; the application's own commands need no grant from the
// app's own content and are refused from any other origin.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::app_context {

struct Grant {
  std::vector<std::string> window_patterns;  // globs over window labels
  bool local_content_only = true;
};

struct PermissionSet {
  // Full command key -> one grant per granting permission.
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  bool has_app_manifest = false;  // application commands need no grant when false
};

// The set of this build: the core default sets, window title, dialog, shell
// open, process restart and the updater, for the window "main".
PermissionSet resolved_permission_set();

// "*" matches any run of characters, "?" one character.
bool label_matches(std::string_view pattern, std::string_view label);

// Fails with "Command <name> not allowed by ACL" when the call may not run.
Result<void> check_command(const PermissionSet& set, std::string_view command, std::string_view window_label,
                           bool from_local_content);

// The shell plug-in's open check: mailto:, tel:, http:// or https:// targets only.
bool shell_open_target_allowed(std::string_view target);

}  // namespace korvane::app_context
