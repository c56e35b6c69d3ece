// Accessors and one-key setters of config.yaml.
#include "store/config/config_settings.h"

#include <utility>

#include "base/utf8.h"
#include "store/config/config_file.h"
#include "store/config/config_update.h"

namespace korvane::config {

namespace fs = std::filesystem;

namespace {

// Reads and changes single settings of config.yaml. Each reader calls load_config anew and turns
// an absent file, section or key into false or none, so its caller sees no error. The setters hand
// a lambda to update_config_file, which applies it to the stored document and writes the result; a
// failure there ends the setter early and goes back to its caller.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool configured_auto_push_enabled(const fs::path& korvane_dir) {
  const auto config = load_config(korvane_dir);
  return config && config->defaults && config->defaults->auto_push_enabled;
}

bool configured_offline_override(const fs::path& korvane_dir) {
  const auto config = load_config(korvane_dir);
  return config && config->defaults && config->defaults->offline_override;
}

std::optional<std::string> configured_base_branch(const fs::path& korvane_dir) {
  const auto config = load_config(korvane_dir);
  if (!config || !config->defaults || !config->defaults->base_branch) return std::nullopt;
  const std::string_view trimmed = trim_white_space(*config->defaults->base_branch);
  if (trimmed.empty()) return std::nullopt;
  // `trimmed` is a view into `config`, which ends with this call, so the text is copied out.
  return std::string(trimmed);
}

std::string resolve_base_branch(const fs::path& korvane_dir,
                                const std::function<Result<std::string>()>& checked_out_branch) {
  if (auto configured = configured_base_branch(korvane_dir)) return std::move(*configured);
  // An empty std::function is skipped, since calling one throws; an error or an empty name from
  // the callback is dropped and "main" answers instead.
  if (checked_out_branch) {
    if (auto branch = checked_out_branch(); branch && !branch->empty()) return std::move(*branch);
  }
  return "main";
}

Result<std::string> set_completion_mode(const fs::path& korvane_dir, std::string_view mode) {
  std::string previous;
  KORVANE_TRY(update_config_file(korvane_dir, [&](KorvaneConfig& config) -> Result<void> {
    // A document without this section gets the whole default one first, so `previous` is then that
    // section's mode.
    if (!config.defaults) config.defaults = default_defaults_config();
    previous = std::exchange(config.defaults->completion_mode, std::string(mode));
    return {};
  }));
  return previous;
}

Result<void> set_offline_override(const fs::path& korvane_dir, bool offline) {
  KORVANE_TRY(update_config_file(korvane_dir, [&](KorvaneConfig& config) -> Result<void> {
    if (!config.defaults) config.defaults = default_defaults_config();
    config.defaults->offline_override = offline;
    return {};
  }));
  return {};
}

bool validate_github_handle(std::string_view handle) {
  if (handle.empty() || handle.size() > 39 || !is_ascii_alnum(handle.front())) return false;
  // Starting at 1 keeps handle[i - 1] in range. "a-b" passes; "a--b" fails at i = 2 on the doubled
  // hyphen, "ab-" at i = 2 on the trailing one.
  for (std::size_t i = 1; i < handle.size(); ++i) {
    const char c = handle[i];
    if (is_ascii_alnum(c)) continue;
    if (c != '-' || handle[i - 1] == '-' || i + 1 == handle.size()) return false;
  }
  return true;
}

Result<std::string> store_github_handle(const fs::path& korvane_dir, std::string_view handle) {
  const std::string trimmed(trim_white_space(handle));
  // Checked before the update, so a bad handle never waits for the file's lock.
  if (!validate_github_handle(trimmed)) return fail("must be a valid GitHub username");
  KORVANE_TRY(update_config_file(korvane_dir, [&](KorvaneConfig& config) -> Result<void> {
    if (!config.user) config.user = UserConfig{};
    config.user->github_handle = trimmed;
    return {};
  }));
  return trimmed;
}

}  // namespace korvane::config
