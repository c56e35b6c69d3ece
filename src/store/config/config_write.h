// The stored part of a settings write from the front end: clean the input, keep the
// builder's identity from the file, validate, write. The command layer does the rest
// (publishing a new base branch, restarting sync, refreshing grants, analytics).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "store/config/config_records.h"

namespace korvane::config {

struct ConfigWriteOutcome {
  std::string previous_base_branch;  // trimmed; empty when none
  std::string new_base_branch;       // trimmed, as read back; empty when none
  bool base_branch_changed() const { return previous_base_branch != new_base_branch; }
};

// `input` is the front end's configuration already converted (its `user` is ignored).
// With `loaded`, the configuration the page showed when the builder made the change,
// only what differs between the two is laid over the file as it stands under the
// lock (apply_changes), so a save made in between by another window stays; without
// it, or over a file that does not read, `input` is stored whole.
// Fails with the validation message (nothing written) or the write messages.
Result<ConfigWriteOutcome> store_config_input(const std::filesystem::path& korvane_dir, KorvaneConfig input,
                                              const std::optional<KorvaneConfig>& loaded = std::nullopt);

}  // namespace korvane::config
