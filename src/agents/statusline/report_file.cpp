// A session report file written through the shared atomic writer.
#include "agents/statusline/report_file.h"

#include <string>

#include "base/atomic_file.h"
#include "base/io_error.h"

namespace korvane::statusline {

Result<void> store_context_report(const std::filesystem::path& folder, std::string_view session_id,
                                  std::string_view text) {
  const auto final_path = folder / (std::string(session_id) + ".json");
  // A gauge reading replaced every turn: not worth a wait on the disk.
  auto written = try_write_file_atomic(final_path, text, kPublicFileMode, DiskFlush::skip);
  if (!written) {
    const char* step =
        written.error().step == FileStep::rename ? "Failed to rename a temporary file over " : "Failed to write ";
    return fail(step + final_path.string() + ": " + io_error_text(written.error().error_number));
  }
  return {};
}

}  // namespace korvane::statusline
