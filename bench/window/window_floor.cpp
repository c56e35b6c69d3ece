// korvane-window-floor: the app's web view, set up exactly as the window's, on an empty page.
// What the window benchmark subtracts: all the real window holds above it is korvane's own.
// With a folder of the front end's built files: korvane's own page in that view, no back end.
// Run: korvane-window-floor [page folder [console]]; "console" prints each title the page
// takes on standard output, as a bench page run in this view reports its figures.
#include <string_view>

#include "platform/gtk/empty_page_window.h"

int main(int argc, char** argv) {
  return korvane::platform::run_empty_page_window(argc > 1 ? argv[1] : "",
                                                  argc > 2 && std::string_view(argv[2]) == "console");
}
