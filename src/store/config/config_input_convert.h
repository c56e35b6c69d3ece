// The front end's configuration turned into the stored form: sections move over as they
// are, and the free-text defaults are cleaned so stray white space never reaches the file.
#pragma once

#include "store/config/config_input.h"
#include "store/config/config_records.h"

namespace korvane::config {

// The cleaning in place, for a configuration already in the stored form.
void clean_defaults(DefaultsConfig& defaults);

// Base branch trimmed (blank: absent); asset entries trimmed, blank ones dropped (the list
// stays present even when emptied).
DefaultsConfig normalize_defaults_section(DefaultsConfigInput input);

// Never fails and checks no value (validate_config does that); the result has no `user`.
KorvaneConfig config_input_to_stored(KorvaneConfigInput input);

}  // namespace korvane::config
