// The app's window and web view, set up as the shell sets them up, on an empty page: the
// floor the window memory benchmark measures the real window against.
#pragma once

#include <string>

namespace korvane::platform {

// Opens the window, loads an empty page, prints "[floor] empty page loaded" on standard
// output once it has, and runs until SIGTERM or SIGINT. Returns the exit code: 1 when there
// is no display or the web runtime cannot make a view.
// With a `page_folder` (the front end's built files), loads the app's own page from it over
// the app's scheme in place of the empty page: the page without the back end behind it, so
// its calls go unanswered. With `console_to_output`, each title the page takes is
// printed on standard output: how a bench page run in this view reports its figures.
int run_empty_page_window(const std::string& page_folder = "", bool console_to_output = false);

}  // namespace korvane::platform
