// Value checks of a configuration before it is written.
#include "store/config/config_validate.h"

#include <string>

namespace korvane::config {

namespace {

// Checks a configuration against fixed word lists and number limits, stopping at the first value
// that fails and naming it in the message. Words are compared exactly, so "Dark" is refused where
// "dark" passes.
bool one_of(const std::string& value, std::initializer_list<std::string_view> allowed) {
  for (std::string_view word : allowed) {
    if (value == word) return true;
  }
  return false;
}

}  // namespace

Result<void> validate_completion_mode(const std::string& mode) {
  if (!one_of(mode, {"merge", "pull_request"})) {
    return fail("Invalid defaults.completion_mode: \"" + mode + "\". Must be \"merge\" or \"pull_request\"");
  }
  return {};
}

Result<void> validate_config(const KorvaneConfig& config) {
  if (!one_of(config.theme, {"dark", "light", "system"})) {
    return fail("Invalid theme: \"" + config.theme + "\". Must be \"dark\", \"light\", or \"system\"");
  }
  if (const auto& d = config.defaults) {
    if (!one_of(d->mode, {"human-in-the-loop", "agentic"})) {
      return fail("Invalid defaults.mode: \"" + d->mode + "\". Must be \"human-in-the-loop\" or \"agentic\"");
    }
    // The completion mode has its own function, so it can also be checked without a whole
    // configuration; its message is returned unchanged.
    KORVANE_TRY(validate_completion_mode(d->completion_mode));
  }
  if (const auto& c = config.concurrency) {
    // The count is unsigned, so zero is the one value below the minimum.
    if (c->max_processes == 0) return fail("Invalid concurrency.max_processes: 0. Must be at least 1");
    // No retries at all is allowed: 0 to 5 pass, and 6 gives "Invalid concurrency.max_retries: 6.
    // Must be at most 5".
    if (c->max_retries > 5) {
      return fail("Invalid concurrency.max_retries: " + std::to_string(c->max_retries) + ". Must be at most 5");
    }
  }
  if (const auto& m = config.context_monitor) {
    if (!one_of(m->sensitivity, {"attentive", "focused", "quiet", "off"})) {
      return fail("Invalid context_monitor.sensitivity: \"" + m->sensitivity +
                  "\". Must be \"attentive\", \"focused\", \"quiet\", or \"off\"");
    }
  }
  return {};
}

}  // namespace korvane::config
