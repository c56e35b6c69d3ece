// Recording a scan into .korvane/: the unset repo fields of config.yaml under its
// lock, and project.md only while it is still the default profile.
#include "commands/project/repository_scan_job.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "commands/project/opening_jobs.h"
#include "commands/project/project_services.h"
#include "store/config/config_file.h"
#include "store/config/config_update.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "knowledge/project_knowledge/project_profile.h"
#include "knowledge/project_knowledge/project_scan.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::commands::project {
namespace {

namespace fs = std::filesystem;

// Fills only what the builder has not set; empty scan lists stay absent.
void fill_repo_section(config::KorvaneConfig& config, const fs::path& root,
                       const project_knowledge::ProjectScan& scan) {
  // Starts from the section as it stands, or an empty one, and tests each field on its own: a
  // config with a name but no languages keeps its name and gains the scanned languages.
  config::RepoConfig repo = config.repo.value_or(config::RepoConfig{});
  if (!repo.name) {
    // "/work/app/" names the folder "app" too.
    const fs::path folder = root.has_filename() ? root : root.parent_path();
    const std::string name = folder.filename().string();
    // For "/" the parent path is "/" again and its filename is empty, so the name stays unset, as
    // it does when the folder's name is not valid UTF-8.
    if (!name.empty() && is_valid_utf8(name)) repo.name = name;
  }
  if (!repo.languages && !scan.languages.empty()) repo.languages = scan.languages;
  if (!repo.frameworks && !scan.frameworks.empty()) repo.frameworks = scan.frameworks;
  if (!repo.test_runner) repo.test_runner = scan.test_runner;
  if (!repo.run_command) repo.run_command = scan.run_command;
  if (!repo.ci_cd) repo.ci_cd = scan.ci_cd;
  config.repo = std::move(repo);
}

// The first failure's text, the way initialisation words it; nothing when all went well.
std::optional<std::string> record_scan(const fs::path& root, const project_knowledge::ProjectScan& scan) {
  const fs::path korvane_dir = root / ".korvane";
  std::optional<std::string> failure;
  // Each failure is logged, but only the first is kept for the caller. If both config.yaml and
  // project.md fail, there are two warnings and the returned text is the one about config.yaml.
  auto note = [&failure](std::string_view message, std::string_view error) {
    warn_step(message, error);
    if (!failure) failure = std::string(message) + ": " + std::string(error);
  };
  // `held` lives to the end of this if statement, so the read, the fill and the write happen under
  // one lock and no other holder of it can change the file in between.
  if (auto held = config::lock_config_file(korvane_dir); held) {
    if (auto file = config::read_config_file(korvane_dir)) {
      fill_repo_section(file->korvane, root, scan);
      if (auto written = config::write_config_file(korvane_dir, file->korvane); !written) {
        note("Failed to write scanner results to config.yaml", written.error());
      }
    }
  } else {
    note("Failed to write scanner results to config.yaml", held.error());
  }
  // Tried whatever became of config.yaml, so a failed lock or write there does not cost the
  // project its profile.
  if (project_knowledge::project_profile_is_default(korvane_dir)) {
    if (auto written =
            write_file_atomic(korvane_dir / "project.md", project_knowledge::default_project_profile_markdown(scan));
        !written) {
      note("Failed to write project.md", written.error());
    }
  }
  return failure;
}

void before_record(const std::stop_token& stop) {
  if (const auto step = ScopedRepositoryScanStep::installed()) (*step)(stop);
}

void emit_status(const platform::AppHandlePtr& app, const std::string& path, std::string_view status,
                 const std::optional<std::string>& error) {
  if (!app) return;
  nlohmann::json payload = {{"path", path}, {"status", status}, {"error", nullptr}};
  // The key is already there as null, so a payload without a failure has the same three fields.
  if (error) payload["error"] = *error;
  emit_to_frontend(app, kRepositoryScanEvent, std::move(payload));
}

}  // namespace

void start_repository_scan(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& root,
                           bool had_claude_entry) {
  // Only the reported path is sanitised, since nlohmann::json throws on invalid UTF-8 in its
  // default dump. The scan and the record use `root` with its own bytes.
  const std::string path = sanitize_utf8(root.string());
  // Sent before the job is started: the job may finish on its thread, or run right here when no
  // thread can be made, before start_opening_job returns, and its end status must not come first.
  emit_status(app, path, "running", std::nullopt);
  const bool started = start_opening_job(
      state, "repository scan",
      [app, root, path, had_claude_entry, limits = state.services()->git_time_limits](auto stop) {
        // The scan is not given the stop token, so a stop asked meanwhile takes effect only when
        // scan_project returns, and whoever joins this job waits that long.
        auto scan = project_knowledge::scan_project(root, limits);
        before_record(stop);
        // The builder has moved on: what the scan found is no longer theirs to be given.
        if (stop.stop_requested()) {
          emit_status(app, path, "failed", std::string(kRepositoryScanLeft));
          return;
        }
        // Must come before record_scan, which builds the default project.md from this same scan.
        if (scan) scan->has_claude_skills = had_claude_entry;
        // A failed scan records nothing and its own error becomes the failure.
        const std::optional<std::string> failure = scan ? record_scan(root, *scan) : std::optional(scan.error());
        emit_status(app, path, failure ? "failed" : "completed", failure);
      });
  // False means the job never ran, so the closing status has to come from here; in the other cases
  // the job sends it.
  if (!started) emit_status(app, path, "failed", std::string(kRepositoryScanLeft));
}

}  // namespace korvane::commands::project
