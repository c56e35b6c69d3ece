// The application context: the one immutable record the shell starts with:
// identity, the main window, the content security policy, where the front end
// comes from, the updater settings and the permission set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/app_context/build_settings.h"
#include "platform/app_context/permission_set.h"

namespace korvane::app_context {

struct WindowConfig {
  std::string label = "main";
  std::string title = "korvane";
  int width = 1280;
  int height = 800;
  int min_width = 960;
  int min_height = 600;
  bool maximized = true;
  // The app document, or the development URL in development builds.
  std::string url;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // empty: updates are off
  std::string public_key;              // empty: updates are off
};

inline constexpr const char* kAppOrigin = "korvane://localhost";
inline constexpr const char* kAppDocument = "korvane://localhost/index.html";

struct AppContext {
  std::string product_name = "korvane";
  std::string version = "1.3.0";
  std::string identifier;
  WindowConfig main_window;
  // The policy without the script hashes; the shell completes it per response.
  std::string content_security_policy;
  std::string dev_url;  // empty in delivered builds
  UpdaterConfig updater;
  PermissionSet permissions;
  // 16 x 16 RGBA, row by row from the top.
  std::array<std::uint8_t, 16 * 16 * 4> window_icon{};
};

// The policy's six directives; hosts left empty in the build settings are left out.
std::string content_security_policy(const BuildSettings& settings);

// The policy with the script hashes added to script-src.
std::string complete_policy(const std::string& policy, const std::vector<std::string>& script_hashes);

// Built once at start on the context thread, from constants only.
AppContext build_app_context();

}  // namespace korvane::app_context
