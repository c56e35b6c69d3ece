// A settings save from a page that loaded its values earlier: only what the builder
// changed on the page goes over config.yaml as it stands at the save, so another
// window's save in between is kept.
#pragma once

#include "base/result.h"
#include "store/config/config_records.h"

namespace korvane::config {

// `current` with every setting that differs between `loaded` (what the page showed)
// and `edited` (what it sends) set as in `edited`. Sections and the team's mappings are
// compared key by key; any other value (a list, a text, a number) is one setting. A
// section the builder changed that `current` no longer holds comes back as edited.
// Fails only when the result is no configuration: "Failed to apply the settings: <e>".
Result<KorvaneConfig> apply_changes(const KorvaneConfig& loaded, const KorvaneConfig& edited,
                                    const KorvaneConfig& current);

}  // namespace korvane::config
