// Whole small files for tests: read as bytes, written with their folders made.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane::support {

namespace fs = std::filesystem;

// The file's bytes; empty when it cannot be read.
inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace korvane::support
