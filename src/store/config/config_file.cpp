// Reading, defaulting and writing .korvane/config.yaml.
#include "store/config/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "store/config/config_hand_edits.h"
#include "store/config/config_validate.h"
#include "store/config/config_yaml_merge.h"
#include "records/yaml_record/yaml_record.h"

namespace korvane::config {

namespace fs = std::filesystem;

Result<KorvaneConfigFile> parse_config_yaml(std::string_view text) {
  auto parsed = records::from_yaml<KorvaneConfigFile>(text);
  if (!parsed) return fail(records::yaml_error_text(parsed.error()));
  return std::move(*parsed);
}

std::string render_config_yaml(const KorvaneConfig& config) { return records::to_yaml(KorvaneConfigFile{config}); }

DefaultsConfig default_defaults_config() { return DefaultsConfig{}; }

KorvaneConfig default_config() {
  KorvaneConfig config;
  config.version = "1.0";
  config.theme = "dark";
  config.repo = RepoConfig{};
  config.defaults = default_defaults_config();
  config.context_monitor = ContextMonitorConfig{};
  config.permissions = PermissionsConfig{};
  return config;
}

namespace {

enum class Presence { missing, present, unknown };

// Only a file that is truly absent counts as missing; any other failure to look is a
// read failure, so a permission problem never passes for "use the defaults".
Presence config_presence(const fs::path& file, std::error_code& error) {
  const auto status = fs::status(file, error);
  if (!error) return fs::exists(status) ? Presence::present : Presence::missing;
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
    return Presence::missing;
  }
  return Presence::unknown;
}

Result<std::string> read_whole(const fs::path& file) {
  auto text = read_text_file(file, {.max_bytes = file_limits::config});
  if (!text) return fail("Failed to read config.yaml: " + text.error());
  return text;
}

}  // namespace

Result<KorvaneConfigFile> read_config_file(const fs::path& korvane_dir) {
  const fs::path file = korvane_dir / kConfigFileName;
  std::error_code error;
  switch (config_presence(file, error)) {
    case Presence::missing: return fail("config.yaml not found");
    case Presence::unknown: return fail("Failed to read config.yaml: " + io_error_text(error));
    case Presence::present: break;
  }
  const std::string text = KORVANE_TRY(read_whole(file));
  auto parsed = parse_config_yaml(text);
  if (!parsed) return fail("Failed to parse config.yaml: " + parsed.error());
  return std::move(*parsed);
}

Result<KorvaneConfig> load_config(const fs::path& korvane_dir) {
  auto file = read_config_file(korvane_dir);
  if (!file) {
    if (file.error() == "config.yaml not found") return default_config();
    return fail(std::move(file).error());
  }
  return std::move(file->korvane);
}

namespace {

Result<void> write_config_text(const fs::path& korvane_dir, const KorvaneConfig& config, bool keep_builders_lines) {
  std::string text = render_config_yaml(config);
  // A document every later read would refuse must not replace one that reads.
  if (auto read_back = parse_config_yaml(text); !read_back) {
    return fail("Failed to write config.yaml: " + read_back.error());
  }
  if (keep_builders_lines) {
    // The builder's comments and the keys this program does not manage stay. A file
    // the merge cannot follow gets the canonical text only when that keeps all the
    // file says; otherwise the save is refused and the file left as it is.
    auto existing = read_text_file(korvane_dir / kConfigFileName, {.max_bytes = file_limits::config});
    if (existing) {
      if (auto merged = merge_config_yaml(*existing, text)) {
        text = std::move(*merged);
      } else if (auto dropped = first_line_a_rewrite_drops(*existing)) {
        return fail("Failed to write config.yaml: the save cannot keep " + *dropped +
                    " in place, so nothing was written; make this change in config.yaml itself");
      }
    }
  }
  const auto written = try_write_file_atomic(korvane_dir / kConfigFileName, text, kPublicFileMode);
  if (!written) {
    const int number = written.error().error_number != 0 ? written.error().error_number : EINVAL;
    return fail("Failed to write config.yaml: " + io_error_text(number));
  }
  return {};
}

}  // namespace

Result<void> write_config_file(const fs::path& korvane_dir, const KorvaneConfig& config) {
  return write_config_text(korvane_dir, config, true);
}

Result<KorvaneConfig> reset_config_file(const fs::path& korvane_dir) {
  KorvaneConfig config = default_config();
  // A reset is asked to replace the whole file: nothing of the old one stays.
  KORVANE_TRY(write_config_text(korvane_dir, config, false));
  return config;
}

std::string configured_completion_mode(const fs::path& korvane_dir) {
  const auto config = load_config(korvane_dir);
  if (!config || !config->defaults) return "merge";
  return config->defaults->completion_mode;
}

Result<std::string> valid_completion_mode(const fs::path& korvane_dir) {
  std::string mode = configured_completion_mode(korvane_dir);
  KORVANE_TRY(validate_completion_mode(mode));
  return mode;
}

std::optional<TextList> stored_worktree_assets(const fs::path& korvane_dir) {
  auto config = load_config(korvane_dir);
  if (!config || !config->defaults) return std::nullopt;
  return std::move(config->defaults->worktree_assets);
}

}  // namespace korvane::config
