// A settings write: input cleaned, identity kept, validated, written, read back.
#include "store/config/config_write.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "store/config/config_changes.h"
#include "store/config/config_file.h"
#include "store/config/config_input_convert.h"
#include "store/config/config_update.h"
#include "store/config/config_validate.h"

namespace korvane::config {

namespace {

std::string stored_base_branch(const std::filesystem::path& korvane_dir) {
  const auto config = load_config(korvane_dir);
  if (!config || !config->defaults || !config->defaults->base_branch) return {};
  return std::string(trim_white_space(*config->defaults->base_branch));
}

}  // namespace

Result<ConfigWriteOutcome> store_config_input(const std::filesystem::path& korvane_dir, KorvaneConfig input,
                                              const std::optional<KorvaneConfig>& loaded) {
  ConfigWriteOutcome outcome;
  // The file is read and written back under its lock: no other writer, in this
  // process or another window's, may come in between.
  const auto held = KORVANE_TRY(lock_config_file(korvane_dir));
  outcome.previous_base_branch = stored_base_branch(korvane_dir);
  auto stored = read_config_file(korvane_dir);
  if (loaded) {
    KorvaneConfig shown = *loaded;
    if (shown.defaults) clean_defaults(*shown.defaults);
    if (input.defaults) clean_defaults(*input.defaults);
    shown.user.reset();
    input.user.reset();
    if (stored) {
      input = KORVANE_TRY(apply_changes(shown, input, stored->korvane));
    } else if (stored.error() == "config.yaml not found") {
      input = KORVANE_TRY(apply_changes(shown, input, default_config()));
    }
  }
  if (input.defaults) clean_defaults(*input.defaults);
  input.user.reset();
  if (stored) input.user = std::move(stored->korvane.user);
  KORVANE_TRY(validate_config(input));
  KORVANE_TRY(write_config_file(korvane_dir, input));
  outcome.new_base_branch = stored_base_branch(korvane_dir);
  return outcome;
}

}  // namespace korvane::config
