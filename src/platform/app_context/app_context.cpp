// The generated application context of this build.
#include "platform/app_context/app_context.h"

namespace korvane::app_context {
namespace {

void add_host(std::string& directive, const std::string& host, bool wildcard = false) {
  if (host.empty()) return;
  directive += wildcard ? " https://*." : " https://";
  directive += host;
}

// The smallest image of the application icon: a dark square with rounded corners.
std::array<std::uint8_t, 16 * 16 * 4> dark_rounded_square() {
  std::array<std::uint8_t, 16 * 16 * 4> pixels{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // dx and dy measure how far the pixel lies beyond the corner centres at 3 and 12, and are 0
      // between them. Pixel (0,0) gives 9 + 9 = 18 and is cut off; (1,1) gives 4 + 4 = 8 and
      // stays.
      int dx = x < 3 ? 3 - x : (x > 12 ? x - 12 : 0);
      int dy = y < 3 ? 3 - y : (y > 12 ? y - 12 : 0);
      bool inside = dx * dx + dy * dy <= 9;
      std::uint8_t* pixel = &pixels[static_cast<std::size_t>((y * 16 + x) * 4)];
      pixel[0] = 0x1c;
      pixel[1] = 0x1f;
      pixel[2] = 0x26;
      pixel[3] = inside ? 0xff : 0x00;
    }
  }
  return pixels;
}

}  // namespace

std::string content_security_policy(const BuildSettings& s) {
  std::string script = "script-src 'self'";
  add_host(script, s.analytics_host);
  add_host(script, s.analytics_assets_host);
  std::string connect = "connect-src 'self' http://127.0.0.1:*";
  add_host(connect, s.analytics_host);
  add_host(connect, s.analytics_assets_host);
  add_host(connect, s.crash_report_domain, true);
  add_host(connect, s.crash_report_ingest_domain, true);
  add_host(connect, s.crash_report_regional_domain, true);
  add_host(connect, s.release_host);
  return "default-src 'self'; " + script + "; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; " +
         connect + "; worker-src 'self' blob:";
}

// Inserts the hashes at the end of script-src, before its semicolon: "script-src 'self'; img-src
// data:" becomes "script-src 'self' HASH; img-src data:". They go in exactly as given, quotes
// included. A policy without script-src comes back unchanged.
std::string complete_policy(const std::string& policy, const std::vector<std::string>& script_hashes) {
  if (script_hashes.empty()) return policy;
  std::string extra;
  for (const auto& hash : script_hashes) extra += " " + hash;
  auto start = policy.find("script-src");
  if (start == std::string::npos) return policy;
  auto end = policy.find(';', start);
  // The last directive has no closing semicolon, so its end is the end of the policy.
  if (end == std::string::npos) end = policy.size();
  return policy.substr(0, end) + extra + policy.substr(end);
}

AppContext build_app_context() {
  BuildSettings settings = build_settings();
  AppContext context;
  context.identifier = settings.app_identifier;
  context.dev_url = settings.dev_url;
  context.main_window.url = settings.dev_url.empty() ? kAppDocument : settings.dev_url;
  context.content_security_policy = content_security_policy(settings);
  // Host and key are set together or not at all. If either is missing, both updater fields stay
  // empty, which means updates are off.
  if (!settings.release_host.empty() && !settings.updater_public_key.empty()) {
    context.updater.endpoints = {"https://" + settings.release_host + "/latest.json"};
    context.updater.public_key = settings.updater_public_key;
  }
  context.permissions = resolved_permission_set();
  context.window_icon = dark_rounded_square();
  return context;
}

}  // namespace korvane::app_context
