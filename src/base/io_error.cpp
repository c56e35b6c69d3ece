// strerror_r wrapped into the product's I/O error text.
#include "base/io_error.h"

#include <cstring>

namespace korvane {
namespace {

// Both strerror_r flavours, so the file builds whatever feature macros are set.
[[maybe_unused]] const char* message_of(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* message_of(const char* result, const char*) { return result; }

}  // namespace

std::string io_error_text(int errno_value) {
  char buffer[256] = {};
  const char* message = message_of(::strerror_r(errno_value, buffer, sizeof buffer), buffer);
  std::string text = message && *message ? message : "Unknown error " + std::to_string(errno_value);
  text += " (os error ";
  text += std::to_string(errno_value);
  text += ')';
  return text;
}

std::string io_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return io_error_text(error.value());
  return error.message();
}

}  // namespace korvane
