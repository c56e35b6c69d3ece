// plg-state.json and the three milestones recorded by the task lifecycle.
#include "services/telemetry/activation_milestones.h"

#include <array>
#include <cstdio>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "base/codec/record.h"
#include "git/identity/identity_file.h"
#include "platform/dirs.h"
#include "records/front_matter/task_document.h"
#include "store/state/keyed_file_lock.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::codec {

// Milestone state lives in one small JSON file, and this spec maps its fields for reading and
// writing. Each recorder takes the lock for that file's path, reads the state, returns if its
// milestone is already set, changes the state and writes it back. Reading and writing do not lock
// by themselves, so a caller that changes the state must hold the lock across both. The activation
// and aha recorders send their event after the lock is released, from the copy still in memory.
// Problems with the file are printed to stderr and do not reach the caller of a recorder.
template <>
struct Spec<telemetry::PlgState> {
  static constexpr std::string_view name = "PlgState";
  static inline const auto fields = std::tuple{
      opt("activated_at", &telemetry::PlgState::activated_at),
      opt("aha_moment_at", &telemetry::PlgState::aha_moment_at),
      opt("last_active_at", &telemetry::PlgState::last_active_at),
      opt("cohort_week", &telemetry::PlgState::cohort_week),
      opt("audience", &telemetry::PlgState::audience),
      opt("audience_inferred_at", &telemetry::PlgState::audience_inferred_at),
      dflt("tasks_attempted_before_aha", &telemetry::PlgState::tasks_attempted_before_aha),
      opt("first_launch_at", &telemetry::PlgState::first_launch_at),
  };
};

}  // namespace korvane::codec

namespace korvane::telemetry {
namespace {

namespace fs = std::filesystem;

// Entries must be lower case, because they are compared with a lowered domain. The whole domain
// must match, so a subdomain of an entry does not count as consumer mail. The array size is
// written out: raise it along with a new entry, and no further, since a spare slot would be an
// empty string.
constexpr std::array<std::string_view, 17> kConsumerMailDomains{
    "gmail.com",   "googlemail.com", "yahoo.com", "yahoo.co.uk",    "ymail.com",  "rocketmail.com",
    "outlook.com", "hotmail.com",    "live.com",  "msn.com",        "icloud.com", "me.com",
    "mac.com",     "aol.com",        "proton.me", "protonmail.com", "pm.me"};

void print_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Changes A to Z only, whatever the locale; bytes of multi-byte UTF-8 characters pass through
// untouched.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Result<PlgState> parse_plg_state(std::string_view text) {
  auto state = codec::from_text<PlgState>(text);
  if (!state) return fail(std::move(state).error().message);
  return std::move(*state);
}

std::string render_plg_state(const PlgState& state) { return codec::to_pretty(state); }

// Whole seconds from first launch to now, when both are known and it is positive.
std::optional<std::int64_t> seconds_since(const std::optional<std::string>& first_launch,
                                          std::chrono::system_clock::time_point now) {
  if (!first_launch) return std::nullopt;
  auto start = parse_rfc3339(*first_launch);
  if (!start) return std::nullopt;
  // The cast drops fractions: 90.7 seconds give 90, and 0.9 seconds give 0, which the next check
  // turns into no value.
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(now) - *start);
  // A clock set back makes this negative; the event then goes out without the duration.
  if (elapsed.count() <= 0) return std::nullopt;
  return elapsed.count();
}

std::optional<std::string> cached_identity_email() {
  auto identity = identity::read_cached_identity();
  if (!identity) return std::nullopt;
  return identity->email;
}

// With no tasks folder the audience is judged from the e-mail alone.
std::optional<fs::path> open_tasks_dir(state::AppState& state) {
  auto tasks = state.tasks_dir();
  if (!tasks) return std::nullopt;
  return *tasks;
}

}  // namespace

PlgState plg_state_read(const fs::path& folder) {
  const fs::path path = folder / kPlgStateFileName;
  std::error_code ec;
  // A missing file is the normal first run and gives the defaults silently. The link itself is
  // examined, not its target, so a dangling link is not taken for a missing file and goes on to
  // the read, which reports its failure.
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return {};
  auto text = read_text_file(path, {.links = FileLinks::followed});
  if (!text) {
    print_error("Failed to read plg-state.json: " + text.error());
    return {};
  }
  auto state = parse_plg_state(*text);
  if (!state) {
    // The caller gets default values here, so its next successful write replaces the corrupted
    // content.
    print_error("Corrupted plg-state.json, starting fresh: " + state.error());
    return {};
  }
  return *state;
}

Result<void> plg_state_write(const fs::path& folder, const PlgState& state) {
  if (auto made = platform::ensure_private_user_folder(folder); !made) {
    return fail("Failed to create korvane home dir: " + made.error());
  }
  auto written = try_write_file_atomic(folder / kPlgStateFileName, render_plg_state(state));
  if (!written) return fail("Failed to write plg-state.json: " + io_error_text(written.error().error_number));
  return {};
}

std::string infer_audience(const std::optional<std::string>& identity_email, const std::optional<fs::path>& tasks_dir) {
  if (identity_email) {
    const std::string_view email = *identity_email;
    if (auto at = email.find('@'); at != std::string_view::npos) {
      std::string_view domain = email.substr(at + 1);
      domain = domain.substr(0, domain.find('@'));
      const std::string lowered = ascii_lower(trim_white_space(sanitize_utf8(domain)));
      bool consumer = false;
      for (auto known : kConsumerMailDomains) consumer = consumer || known == lowered;
      // A consumer or empty domain does not settle the answer as "b2c"; it only leaves the
      // decision to the linked issues below.
      if (!lowered.empty() && !consumer) return "b2b";
    }
  }
  int business_tasks = 0;
  std::error_code ec;
  if (tasks_dir) {
    // The error-code forms keep the scan from throwing on a folder it cannot list. An error ends
    // the loop, and the tasks counted so far still decide.
    for (fs::directory_iterator it(*tasks_dir, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate error code, so one entry whose type cannot be read is skipped without ending
      // the whole scan.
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
          // A task counts once however many issues it links: one task with two such issues gives 1
          // and "b2c", two tasks with one each give 2 and "b2b".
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
  // Held until the function returns. Without it two attempts could both read 3 and both write 4,
  // losing one.
  auto lock = state::lock_guarded_path(*folder / kPlgStateFileName);
  PlgState state = plg_state_read(*folder);
  // The count freezes at the aha moment, so it keeps meaning attempts made before it.
  if (state.aha_moment_at) return;
  // Stops at the largest value, since one more would wrap to 0.
  if (state.tasks_attempted_before_aha < std::numeric_limits<std::uint32_t>::max()) {
    ++state.tasks_attempted_before_aha;
  }
  if (auto written = plg_state_write(*folder, state); !written) {
    print_error("[plg] failed to persist task attempt: " + written.error());
  }
}

void plg_record_activation(state::AppState& app, std::string_view from_stage, std::string_view to_stage,
                           std::string_view task_id) {
  auto folder = telemetry_user_folder(app);
  if (!folder) return;
  // Taken before waiting for the lock, and used for both the stored time and the reported
  // duration, so the two agree.
  const auto now = std::chrono::system_clock::now();
  // Only leaving "scope" activates: "scope" to another stage passes, while "scope" to "scope" or a
  // move between later stages does not.
  if (from_stage != "scope" || to_stage == "scope") return;
  PlgState state;
  {
    auto lock = state::lock_guarded_path(*folder / kPlgStateFileName);
    state = plg_state_read(*folder);
    // Returns from the whole function, so a repeated activation sends no event either.
    if (state.activated_at) return;
    state.activated_at = rfc3339_offset(now);
    if (auto written = plg_state_write(*folder, state); !written) {
      print_error("[plg] failed to persist activation: " + written.error());
    }
  }
  nlohmann::json properties = {{"task_id", std::string(task_id)}, {"task_stage_at_activation", std::string(to_stage)}};
  if (auto seconds = seconds_since(state.first_launch_at, now)) {
    properties["time_to_activation_seconds"] = *seconds;
  }
  track(app, "plg.activated", std::move(properties));
}

void plg_record_aha_moment(state::AppState& app, std::string_view task_id) {
  auto folder = telemetry_user_folder(app);
  if (!folder) return;
  const auto now = std::chrono::system_clock::now();
  PlgState state;
  {
    auto lock = state::lock_guarded_path(*folder / kPlgStateFileName);
    state = plg_state_read(*folder);
    if (state.aha_moment_at) return;
    state.aha_moment_at = rfc3339_offset(now);
    // The inference time, not the audience, marks the work as done, so an audience inferred
    // earlier is kept. Otherwise the task folders are scanned here, while the lock is held.
    if (!state.audience_inferred_at) {
      state.audience = infer_audience(cached_identity_email(), open_tasks_dir(app));
      state.audience_inferred_at = state.aha_moment_at;
    }
    if (auto written = plg_state_write(*folder, state); !written) {
      print_error("[plg] failed to persist aha-moment: " + written.error());
    }
  }
  // The attempt count is the stored one; this call does not add to it. The "b2c" default covers a
  // file that has an inference time but no audience.
  nlohmann::json properties = {{"task_id", std::string(task_id)},
                               {"tasks_attempted_before_aha", state.tasks_attempted_before_aha},
                               {"audience", state.audience.value_or("b2c")}};
  if (auto seconds = seconds_since(state.first_launch_at, now)) {
    properties["time_to_aha_seconds"] = *seconds;
  }
  track(app, "plg.aha_moment", std::move(properties));
}

}  // namespace korvane::telemetry
