// A request refused at the HTTP layer: its status and plain-text body.
#pragma once

#include <string>

namespace korvane::mcp {

struct HttpRefusal {
  unsigned status = 400;
  std::string text;
};

}  // namespace korvane::mcp
