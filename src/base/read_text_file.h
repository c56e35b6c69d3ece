// Reads a whole file as UTF-8 text with plain read(2), so a folder or device at
// the path gives an error instead of an exception.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace korvane {

// The file's text; on failure the cause alone ("No such file or directory (os error 2)",
// "stream did not contain valid UTF-8"), for the caller to put behind its own prefix.
Result<std::string> read_text_file(const std::filesystem::path& path);

// The file's bytes as they are, for a caller that decodes them itself; errors as above.
Result<std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace korvane
