// Loading and saving preferences.yaml in the per-user folder.
#include "store/preferences/preferences.h"
#include "base/read_text_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "platform/dirs.h"
#include "store/preferences/preferences_yaml.h"

namespace korvane {
namespace {

constexpr const char* kFileName = "preferences.yaml";

std::optional<std::string> read_text(const std::filesystem::path& path) {
  // Only a regular file: opening a FIFO left in its place would block start-up.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  auto text = read_text_file(path, {.links = FileLinks::followed});
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

Preferences load_preferences(const std::filesystem::path& dir) {
  try {
    const auto text = read_text(dir / kFileName);
    if (!text || !is_valid_utf8(*text)) return Preferences{};
    auto parsed = parse_preferences_yaml(*text);
    return parsed ? std::move(*parsed) : Preferences{};
  } catch (const std::exception&) {
    return Preferences{};
  }
}

Result<void> save_preferences(const Preferences& preferences, const std::filesystem::path& dir) {
  if (auto made = platform::ensure_private_user_folder(dir); !made) {
    return fail("Failed to create " + dir.string() + ": " + made.error());
  }
  // The writer cannot fail on a record; invalid UTF-8 in the mode is written as U+FFFD.
  const std::string text = serialize_preferences_yaml(preferences);
  // Its texts are "Failed to write preferences.yaml: <cause>" or the rename failure's.
  return write_file_atomic(dir / kFileName, text, kPrivateFileMode);
}

}  // namespace korvane
