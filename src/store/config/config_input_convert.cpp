// Input-to-stored conversion of the project configuration.
#include "store/config/config_input_convert.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"

namespace korvane::config {

void clean_defaults(DefaultsConfig& defaults) {
  // `trimmed` points into the very string being replaced, so a new string is built from it before
  // the assignment.
  if (defaults.base_branch) {
    const std::string_view trimmed = trim_white_space(*defaults.base_branch);
    if (trimmed.empty()) {
      defaults.base_branch.reset();
    } else {
      defaults.base_branch = std::string(trimmed);
    }
  }
  if (defaults.worktree_assets) {
    // A fresh list is filled and then moved in: `[" a ", "  "]` becomes `["a"]`, and a list of
    // blanks becomes an empty list, not an absent one.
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
  KorvaneConfig out = in_form<StoredForm>(std::move(input));
  // Cleaning follows the conversion because it works on the stored type; an absent section stays
  // absent.
  if (out.defaults) clean_defaults(*out.defaults);
  return out;
}

}  // namespace korvane::config
