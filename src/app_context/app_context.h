// The application context: window configuration and the embedded front end.
#pragma once

#include <string>

namespace korvane::app_context {

struct WindowConfig {
  std::string label = "main";
  std::string title = "korvane";
  int width = 1280;
  int height = 820;
  std::string url = "korvane://localhost/index.html";
};

struct AppContext {
  WindowConfig main_window;
  std::string product_name = "korvane";
  std::string version = "1.3.0";
};

// Built once at start on the context thread.
AppContext build_app_context();

}  // namespace korvane::app_context
