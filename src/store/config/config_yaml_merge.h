// A settings save laid over the config.yaml the builder keeps: the canonical
// text of the new document is merged into the file as it stands, so the
// builder's comments, blank lines and keys the program does not manage stay
// where they were, and only the values that changed are written anew.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane::config {

// `rendered` (render_config_yaml's text of the new document) merged into
// `existing`: each managed key present in both keeps the old lines when its
// value reads the same and takes the new lines otherwise (mappings of the
// document are merged key by key); an unknown key stays with its lines; a
// managed key the new text no longer holds goes (its comment lines stay); new
// keys go at the end of their mapping. None when `existing` is not a block
// mapping this merge can follow, or when the merged text would not read back
// as the same document as `rendered`: the caller then writes `rendered`.
std::optional<std::string> merge_config_yaml(std::string_view existing, std::string_view rendered);

// Whether the key path ("/korvane/theme", "/korvane/defaults/base_branch") is one this
// program writes; anything under "/korvane/team/" is, since that section is kept whole.
bool is_managed_config_key(std::string_view path);

}  // namespace korvane::config
