// The run's order: parse, take the id, check the folder, stamp, store.
#include "agents/statusline/statusline_run.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/codec/json_text_source.h"
#include "agents/statusline/context_report.h"
#include "agents/statusline/report_file.h"

namespace korvane::statusline {

namespace {

// A report may nest 128 levels, one more than the shared reader's limit of 127,
// so the reader is started one level short of its usual opening depth.
codec::CodecResult<nlohmann::json> parse_report(std::string_view input) {
  try {
    codec::JsonTextSource source(input, {.outer_depth = -1});
    auto value = source.read_free();
    if (!value) return value;
    KORVANE_TRY(source.finish());
    return value;
  } catch (const std::exception& e) {
    return codec::codec_fail(codec::CodecError{e.what(), std::nullopt, {}});
  }
}

}  // namespace

void run_statusline(std::string_view input, const char* context_dir, std::int64_t (*clock_seconds)()) {
  auto report = parse_report(input);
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
