// The kernel release through uname(2).
#include "platform/os_release.h"

#include <sys/utsname.h>

#include "base/utf8.h"

namespace korvane::platform {

std::optional<std::string> os_release() {
  struct utsname names {};
  if (::uname(&names) != 0) return std::nullopt;
  // Trimmed before the emptiness test, so a release text of nothing but white space gives none
  // rather than an empty string.
  const std::string text(trim_white_space(sanitize_utf8(names.release)));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace korvane::platform
