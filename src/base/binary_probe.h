// Whether file bytes are text worth showing: a file with a zero byte near its
// start is taken for binary, as git takes it.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvane {

inline constexpr std::size_t kBinaryProbeBytes = 8192;

// True when the first 8,192 bytes hold a zero byte.
inline bool looks_binary(std::string_view bytes) {
  return bytes.substr(0, kBinaryProbeBytes).find('\0') != std::string_view::npos;
}

}  // namespace korvane
