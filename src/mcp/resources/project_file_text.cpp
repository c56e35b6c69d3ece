// Links inside the project are followed; the file's real place is compared,
// component by component, with the project's real place, and the file found
// there is opened without following a link swapped in since.
#include "mcp/resources/project_file_text.h"

#include <cerrno>
#include <system_error>

#include "base/io_error.h"
#include "base/utf8.h"
#include "agents/guards/hook_paths.h"
#include "platform/tree_ops.h"

namespace korvane::mcp {

Result<std::string> read_project_text(const std::filesystem::path& project_root, const std::filesystem::path& file) {
  std::error_code error;
  const auto real_root = std::filesystem::canonical(project_root, error);
  if (error) return fail(io_error_text(error));
  const auto real_file = std::filesystem::canonical(file, error);
  if (error) return fail(io_error_text(error));
  if (!guards::path_within(real_file.string(), real_root.string())) return fail(std::string(kOutsideProject));
  auto content = platform::read_file_no_follow(real_file);
  if (!content) return fail(io_error_text(content.error()));
  if (!*content) return fail(io_error_text(ENOENT));
  if (!is_valid_utf8(**content)) return fail("stream did not contain valid UTF-8");
  return std::move(**content);
}

}  // namespace korvane::mcp
