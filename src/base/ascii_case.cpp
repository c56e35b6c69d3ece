// The whole-text forms of ascii_lower and ascii_upper.
#include "base/ascii_case.h"

namespace korvane {

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

std::string ascii_upper(std::string_view text) {
  std::string raised(text);
  for (char& c : raised) c = ascii_upper(c);
  return raised;
}

}  // namespace korvane
