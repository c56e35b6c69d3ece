// Input-to-stored conversion of the project configuration.
#include "config/config_input_convert.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"

namespace korvane::config {

void clean_defaults(DefaultsConfig& defaults) {
  if (defaults.base_branch) {
    const std::string_view trimmed = trim_white_space(*defaults.base_branch);
    if (trimmed.empty()) {
      defaults.base_branch.reset();
    } else {
      defaults.base_branch = std::string(trimmed);
    }
  }
  if (defaults.worktree_assets) {
    TextList kept;
    for (const std::string& entry : *defaults.worktree_assets) {
      const std::string_view trimmed = trim_white_space(entry);
      if (!trimmed.empty()) kept.emplace_back(trimmed);
    }
    defaults.worktree_assets = std::move(kept);
  }
}

DefaultsConfig normalize_defaults_section(DefaultsConfigInput input) {
  DefaultsConfig out = in_form<StoredForm>(std::move(input));
  clean_defaults(out);
  return out;
}

KorvaneConfig config_input_to_stored(KorvaneConfigInput input) {
  KorvaneConfig out;
  out.version = std::move(input.version);
  out.theme = std::move(input.theme);
  out.repo = in_form<StoredForm>(std::move(input.repo));
  if (input.defaults) out.defaults = normalize_defaults_section(std::move(*input.defaults));
  out.agents = in_form<StoredForm>(std::move(input.agents));
  out.concurrency = in_form<StoredForm>(std::move(input.concurrency));
  out.context_monitor = in_form<StoredForm>(std::move(input.context_monitor));
  out.design_system = in_form<StoredForm>(std::move(input.design_system));
  out.permissions = in_form<StoredForm>(std::move(input.permissions));
  out.team = std::move(input.team);
  return out;
}

}  // namespace korvane::config
