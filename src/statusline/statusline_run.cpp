// The run's order: parse, take the id, check the folder, stamp, store.
#include "statusline/statusline_run.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "codec/json_parse.h"
#include "statusline/context_report.h"
#include "statusline/report_file.h"

namespace korvane::statusline {

void run_statusline(std::string_view input, const char* context_dir, std::int64_t (*clock_seconds)()) {
  auto report = parse_json(input);
  if (!report) return;
  const auto session_id = report_session_id(*report);
  if (!session_id) return;
  // An empty folder name would mean the agent's working directory: never write there.
  if (context_dir == nullptr || *context_dir == '\0' || !is_valid_utf8(context_dir)) return;
  if (!is_valid_session_id(*session_id)) return;

  const std::filesystem::path folder(context_dir);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return;

  const auto text = stamped_report_text(std::move(*report), *session_id, clock_seconds());
  (void)store_context_report(folder, *session_id, text);
}

}  // namespace korvane::statusline
