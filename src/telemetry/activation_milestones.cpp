// plg-state.json and the three milestones recorded by the task lifecycle.
#include "telemetry/activation_milestones.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "codec/json_emit.h"
#include "codec/json_parse.h"
#include "identity/identity_file.h"
#include "records/front_matter/task_document.h"
#include "state/state.h"
#include "base/rfc3339_instant.h"
#include "telemetry/telemetry.h"

namespace korvane::telemetry {
namespace {

namespace fs = std::filesystem;

// Keeps a small JSON record of user milestones in the telemetry folder and sends an event when a
// milestone is first reached. The recorders share one path: find the folder, read the state, stop
// if the milestone is already set, change the state, write it back. An absent or unusable file
// reads as a default state, so callers need no special first run. The audience guess uses the mail
// domain first and linked issues of the open project's tasks second.
constexpr std::array<std::string_view, 17> kConsumerMailDomains{
    "gmail.com",   "googlemail.com", "yahoo.com",   "yahoo.co.uk", "ymail.com",     "rocketmail.com",
    "outlook.com", "hotmail.com",    "live.com",    "msn.com",     "icloud.com",    "me.com",
    "mac.com",     "aol.com",        "proton.me",   "protonmail.com", "pm.me"};

void print_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Only A to Z change, whatever the locale; other bytes, including those of UTF-8 sequences, pass
// through.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Strict about types: one field of the wrong type fails the whole document, and plg_state_read
// then falls back to a default state. Unknown keys are ignored.
Result<PlgState> parse_plg_state(std::string_view text) {
  auto parsed = codec::parse_json(text);
  if (!parsed) return fail(parsed.error().message);
  const nlohmann::json& value = *parsed;
  if (!value.is_object()) return fail("invalid type: expected struct PlgState");
  PlgState state;
  auto text_field = [&](const char* key, std::optional<std::string>& out) -> Result<void> {
    auto found = value.find(key);
    // A missing key and an explicit null mean the same, an unset field.
    if (found == value.end() || found->is_null()) return {};
    if (!found->is_string()) return fail(std::string("invalid type for `") + key + "`, expected a string");
    out = found->get<std::string>();
    return {};
  };
  KORVANE_TRY(text_field("activated_at", state.activated_at));
  KORVANE_TRY(text_field("aha_moment_at", state.aha_moment_at));
  KORVANE_TRY(text_field("last_active_at", state.last_active_at));
  KORVANE_TRY(text_field("cohort_week", state.cohort_week));
  KORVANE_TRY(text_field("audience", state.audience));
  KORVANE_TRY(text_field("audience_inferred_at", state.audience_inferred_at));
  KORVANE_TRY(text_field("first_launch_at", state.first_launch_at));
  if (auto count = value.find("tasks_attempted_before_aha"); count != value.end()) {
    // Null is not accepted here, unlike in the text fields. The values -1, 1.5 and 4294967296 are
    // all refused, the last because it is one above the 32-bit maximum.
    if (!count->is_number_unsigned() || count->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return fail("invalid value for `tasks_attempted_before_aha`, expected u32");
    }
    state.tasks_attempted_before_aha = count->get<std::uint32_t>();
  }
  return state;
}

// The ordered object keeps keys in the order they are put, so that order is the file's layout.
// Unset text fields are left out, while the attempt counter is written even at zero.
std::string render_plg_state(const PlgState& state) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  auto put = [&](const char* key, const std::optional<std::string>& value) {
    if (value) out[key] = *value;
  };
  put("activated_at", state.activated_at);
  put("aha_moment_at", state.aha_moment_at);
  put("last_active_at", state.last_active_at);
  put("cohort_week", state.cohort_week);
  put("audience", state.audience);
  put("audience_inferred_at", state.audience_inferred_at);
  out["tasks_attempted_before_aha"] = state.tasks_attempted_before_aha;
  put("first_launch_at", state.first_launch_at);
  return codec::to_pretty_json(out);
}

// Whole seconds from first launch to now, when both are known and it is positive.
std::optional<std::int64_t> seconds_since(const std::optional<std::string>& first_launch,
                                          std::chrono::system_clock::time_point now) {
  if (!first_launch) return std::nullopt;
  auto start = parse_rfc3339(*first_launch);
  if (!start) return std::nullopt;
  // The cast drops the fraction: 1.9 seconds count as 1, and 0.9 becomes 0, which the next check
  // turns into no value. A clock set back before the first launch gives a negative span and ends
  // the same way.
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(now) - *start);
  if (elapsed.count() <= 0) return std::nullopt;
  return elapsed.count();
}

std::optional<std::string> cached_identity_email() {
  auto path = identity::identity_file_path();
  if (!path) return std::nullopt;
  auto identity = identity::read_identity_file(*path);
  if (!identity) return std::nullopt;
  return identity->email;
}

std::optional<fs::path> open_tasks_dir(state::AppState& state) {
  auto tasks = state.tasks_dir();
  if (!tasks) return std::nullopt;
  return *tasks;
}

}  // namespace

PlgState plg_state_read(const fs::path& folder) {
  const fs::path path = folder / kPlgStateFileName;
  std::error_code ec;
  // A file that does not exist yet is the normal first run and prints nothing. The link itself is
  // examined, not its target, so a dangling link goes on to the read and is reported there.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return {};
  auto text = read_text_file(path);
  if (!text) {
    print_error("Failed to read plg-state.json: " + text.error());
    return {};
  }
  auto state = parse_plg_state(*text);
  if (!state) {
    print_error("Corrupted plg-state.json, starting fresh: " + state.error());
    return {};
  }
  return *state;
}

Result<void> plg_state_write(const fs::path& folder, const PlgState& state) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("Failed to create korvane home dir: " + io_error_text(ec));
  // The text is complete before the stream opens, because opening with trunc empties the existing
  // file.
  const std::string text = render_plg_state(state);
  std::ofstream out(folder / kPlgStateFileName, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (out) out.flush();
  if (!out) return fail("Failed to write plg-state.json: " + io_error_text(errno));
  return {};
}

// A non-empty mail domain outside the consumer list settles the answer as "b2b" without touching
// the disk. A consumer domain, or no usable address, leaves the decision to the tasks, where at
// least two must link to a business tracker.
std::string infer_audience(const std::optional<std::string>& identity_email,
                           const std::optional<fs::path>& tasks_dir) {
  if (identity_email) {
    const std::string_view email = *identity_email;
    if (auto at = email.find('@'); at != std::string_view::npos) {
      std::string_view domain = email.substr(at + 1);
      domain = domain.substr(0, domain.find('@'));
      const std::string lowered = ascii_lower(trim_white_space(sanitize_utf8(domain)));
      bool consumer = false;
      for (auto known : kConsumerMailDomains) consumer = consumer || known == lowered;
      if (!lowered.empty() && !consumer) return "b2b";
    }
  }
  int business_tasks = 0;
  std::error_code ec;
  if (tasks_dir) {
    for (fs::directory_iterator it(*tasks_dir, ec), end; !ec && it != end; it.increment(ec)) {
      // The entry check has an error code of its own, so one entry that cannot be examined is
      // skipped; an error in ec would end the whole scan.
      std::error_code type_ec;
      if (!it->is_directory(type_ec)) continue;
      auto text = read_text_file(it->path() / "task.md");
      if (!text) continue;
      auto document = records::parse_task_frontmatter(*text);
      if (!document || !document->frontmatter.linked_issues) continue;
      for (const auto& issue : *document->frontmatter.linked_issues) {
        const std::string system = ascii_lower(issue.system);
        if (system == "jira" || system == "linear") {
          ++business_tasks;
          // A task counts once however many of its issues match, so one task with three Jira
          // issues still gives 1 and "b2c".
          break;
        }
      }
    }
  }
  return business_tasks >= 2 ? "b2b" : "b2c";
}

void plg_count_task_attempt(state::AppState& app) {
  auto folder = telemetry_user_folder(app);
  if (!folder) return;
  PlgState state = plg_state_read(*folder);
  // The counter freezes at the aha moment, so its value stays the number of attempts made before
  // it.
  if (state.aha_moment_at) return;
  // Stops at the maximum, since an unsigned increment there would wrap to 0.
  if (state.tasks_attempted_before_aha < std::numeric_limits<std::uint32_t>::max()) {
    ++state.tasks_attempted_before_aha;
  }
  if (auto written = plg_state_write(*folder, state); !written) {
    print_error("[plg] failed to persist task attempt: " + written.error());
  }
}

void plg_record_activation(state::AppState& app, std::string_view from_stage,
                           std::string_view to_stage, std::string_view task_id) {
  auto folder = telemetry_user_folder(app);
  if (!folder) return;
  const auto now = std::chrono::system_clock::now();
  // Activation means leaving "scope"; a move between later stages, or from "scope" to itself, does
  // not count.
  if (from_stage != "scope" || to_stage == "scope") return;
  PlgState state = plg_state_read(*folder);
  // The stored time marks the milestone as done, so later calls neither overwrite it nor send the
  // event again.
  if (state.activated_at) return;
  state.activated_at = rfc3339_offset(now);
  if (auto written = plg_state_write(*folder, state); !written) {
    print_error("[plg] failed to persist activation: " + written.error());
  }
  nlohmann::json properties = {{"task_id", std::string(task_id)},
                               {"task_stage_at_activation", std::string(to_stage)}};
  if (auto seconds = seconds_since(state.first_launch_at, now)) {
    properties["time_to_activation_seconds"] = *seconds;
  }
  track(app, "plg.activated", std::move(properties));
}

void plg_record_aha_moment(state::AppState& app, std::string_view task_id) {
  auto folder = telemetry_user_folder(app);
  if (!folder) return;
  const auto now = std::chrono::system_clock::now();
  PlgState state = plg_state_read(*folder);
  if (state.aha_moment_at) return;
  state.aha_moment_at = rfc3339_offset(now);
  // The audience is inferred once and then kept. Its time is copied from the aha moment, so both
  // fields hold the same text when they are set together.
  if (!state.audience_inferred_at) {
    state.audience = infer_audience(cached_identity_email(), open_tasks_dir(app));
    state.audience_inferred_at = state.aha_moment_at;
  }
  if (auto written = plg_state_write(*folder, state); !written) {
    print_error("[plg] failed to persist aha-moment: " + written.error());
  }
  // The "b2c" fallback covers a state file that has an inference time but no audience.
  nlohmann::json properties = {{"task_id", std::string(task_id)},
                               {"tasks_attempted_before_aha", state.tasks_attempted_before_aha},
                               {"audience", state.audience.value_or("b2c")}};
  if (auto seconds = seconds_since(state.first_launch_at, now)) {
    properties["time_to_aha_seconds"] = *seconds;
  }
  track(app, "plg.aha_moment", std::move(properties));
}

}  // namespace korvane::telemetry
