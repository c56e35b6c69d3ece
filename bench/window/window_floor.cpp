// korvane-window-floor: the app's web view, set up exactly as the window's, on an empty page.
// What the window benchmark subtracts: all the real window holds above it is korvane's own.
#include "platform/gtk/empty_page_window.h"

int main() { return korvane::platform::run_empty_page_window(); }
