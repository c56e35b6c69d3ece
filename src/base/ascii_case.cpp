// The whole-text form of ascii_lower.
#include "base/ascii_case.h"

namespace korvane {

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

}  // namespace korvane
