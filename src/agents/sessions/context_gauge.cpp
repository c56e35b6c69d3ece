// Turning status-line report files into context-gauge readings.
#include "agents/sessions/context_gauge.h"

#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/sessions/context_reading_json.h"
#include "agents/sessions/context_session.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/codec/json_parse.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "store/state/state.h"

namespace korvane::agent_sessions {
namespace {

namespace fs = std::filesystem;
using context_gauge::ContextOwner;
using context_gauge::ContextReading;
using context_gauge::IngestOutcome;

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

// Any JSON number, as a double.
std::optional<double> number_member(const nlohmann::json* object, const char* key) {
  if (!object) return std::nullopt;
  auto member = object->find(key);
  if (member == object->end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

// Only a non-negative integer: a fraction, a negative number or a string is absent.
std::optional<std::uint64_t> count_member(const nlohmann::json* object, const char* key) {
  if (!object) return std::nullopt;
  auto member = object->find(key);
  if (member == object->end() || !member->is_number_unsigned()) return std::nullopt;
  return member->get<std::uint64_t>();
}

// size × percent / 100, rounded half away from zero, held within 0 and the largest count.
std::uint64_t tokens_from_share(std::uint64_t size, double percent) {
  const double rounded = std::round(static_cast<double>(size) * percent / 100.0);
  if (!(rounded > 0)) return 0;
  if (rounded >= 18446744073709551616.0) return kMaxCount;
  return static_cast<std::uint64_t>(rounded);
}

std::optional<ContextOwner> owner_of_session(state::AppState& state, const std::string& id, bool& poisoned) {
  auto sessions = state.context_sessions.lock();
  if (sessions.poisoned()) {
    poisoned = true;
    return std::nullopt;
  }
  auto found = sessions->find(id);
  if (found == sessions->end()) return std::nullopt;
  return found->second;
}

std::optional<ContextOwner> owner_of_folder(state::AppState& state, const std::string& cwd) {
  const std::string key = normalize_context_cwd(cwd);
  auto by_cwd = state.context_sessions_by_cwd.lock();
  if (by_cwd.poisoned()) return std::nullopt;
  auto found = by_cwd->find(key);
  if (found == by_cwd->end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<ContextReading> reading_from_report(std::string_view text, std::string_view now_text,
                                                  std::optional<std::string>* cwd) {
  auto parsed = codec::parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const nlohmann::json& report = *parsed;
  auto id = report.find("session_id");
  if (id == report.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;

  ContextReading reading;
  reading.claude_session_uuid = id->get<std::string>();
  auto stamp = report.find("timestamp");
  reading.received_at = stamp != report.end() && stamp->is_string() ? stamp->get<std::string>() : std::string(now_text);
  if (cwd) {
    auto folder = report.find("cwd");
    if (folder != report.end() && folder->is_string() && !folder->get_ref<const std::string&>().empty())
      *cwd = folder->get<std::string>();
  }

  auto window_member = report.find("context_window");
  const nlohmann::json* window =
      window_member != report.end() && window_member->is_object() ? &*window_member : nullptr;
  reading.used_percent = number_member(window, "used_percentage");
  reading.remaining_percent = number_member(window, "remaining_percentage");
  reading.context_window_size = count_member(window, "context_window_size");
  const auto input = count_member(window, "total_input_tokens");
  const auto output = count_member(window, "total_output_tokens");

  std::optional<std::uint64_t> tokens;
  if (input || output) {
    const std::uint64_t in = input.value_or(0), out = output.value_or(0);
    tokens = in > kMaxCount - out ? kMaxCount : in + out;
  }
  reading.is_null = !((reading.used_percent && *reading.used_percent > 0) || (tokens && *tokens != 0));
  if (!reading.is_null) {
    if (tokens) {
      reading.used_tokens = tokens;
    } else if (reading.context_window_size && reading.used_percent) {
      reading.used_tokens = tokens_from_share(*reading.context_window_size, *reading.used_percent);
    }
  }
  return reading;
}

IngestOutcome ingest_context_reading(state::AppState& state, const platform::AppHandlePtr& app, const fs::path& file) {
  auto text = read_file_bytes(file);
  if (!text) return IngestOutcome::unreadable;
  std::optional<std::string> cwd;
  auto reading = reading_from_report(*text, now_iso8601(), &cwd);
  if (!reading) return IngestOutcome::unreadable;

  bool sessions_poisoned = false;
  auto owner = owner_of_session(state, reading->claude_session_uuid, sessions_poisoned);
  if (sessions_poisoned) return IngestOutcome::owner_unknown;
  std::optional<context_gauge::ContextSessionEvent> learned;
  if (!owner && cwd) {
    owner = owner_of_folder(state, *cwd);
    if (owner) {
      if (auto sessions = state.context_sessions.lock(); !sessions.poisoned())
        (*sessions)[reading->claude_session_uuid] = *owner;
      learned = {reading->claude_session_uuid, owner->owner_kind, owner->owner_id, owner->stage, false};
    }
  }
  if (!owner) return IngestOutcome::owner_unknown;

  reading->owner_kind = owner->owner_kind;
  reading->owner_id = owner->owner_id;
  reading->stage = owner->stage;
  if (auto readings = state.context_readings.lock(); !readings.poisoned())
    (*readings)[reading->claude_session_uuid] = *reading;

  if (app) {
    if (learned) emit_json_text_now(app, "context:session", context_session_event_json(*learned));
    emit_json_text_now(app, "context:reading", context_reading_json(*reading));
  }
  return IngestOutcome::stored;
}

IngestOutcome ingest_context_reading(const platform::AppHandlePtr& app, const fs::path& file) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return IngestOutcome::unreadable;
  return ingest_context_reading(*state, app, file);
}

void scan_context_drop_dir(const fs::path& folder, const ContextIngest& ingest, fs::file_time_type now) {
  std::error_code error;
  std::vector<fs::path> reports;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().extension() == ".json") reports.push_back(entry->path());
  }
  for (const fs::path& report : reports) {
    if (ingest(report) != IngestOutcome::owner_unknown) continue;
    std::error_code ignored;
    const auto written = fs::last_write_time(report, ignored);
    if (!ignored && written + kOrphanReportAge < now) fs::remove(report, ignored);
  }
}

}  // namespace korvane::agent_sessions
