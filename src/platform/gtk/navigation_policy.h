// Where the window may go: the app origin (and the development URL in
// development builds) load; web links go to the system browser; everything
// else (file:, other schemes, dropped files) is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

enum class NavigationVerdict { Allow, OpenInBrowser, Refuse };

// The origin ("scheme://host[:port]") of a URI, lower-cased scheme; empty when none.
std::string uri_origin(std::string_view uri);

// For a navigation of the window or of a frame in it (the engine does not say
// which): the app's own origins and inline documents (about:, blob:, data:;
// top-level data: navigations the engine blocks itself) load, http(s) goes to
// the system browser, everything else is refused.
NavigationVerdict decide_navigation(std::string_view uri, const std::vector<std::string>& app_origins);

}  // namespace korvane::platform
