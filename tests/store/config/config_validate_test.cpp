// Value checks of a configuration write: each message, their order, unset sections skipped.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/config/config_file.h"
#include "store/config/config_validate.h"

namespace korvane::config {
namespace {

// Starts from a configuration that passes validate_config, breaks one value at a time and compares
// the exact message. Further checks cover which message wins when several values are wrong, and
// that unset sections raise none. The helper returns a fresh configuration on each call, so one
// case's change can't reach the next.
KorvaneConfig full_valid() {
  KorvaneConfig c = default_config();
  // The cases write through concurrency, so it must be set. Both values sit on their bounds: at
  // least 1 process, at most 5 retries.
  c.concurrency = ConcurrencyConfig{1, 5};
  return c;
}

TEST(ConfigValidate, EachMessage) {
  struct Case {
    std::function<void(KorvaneConfig&)> change;
    std::string message;
  } cases[] = {
      {[](auto& c) { c.theme = "Dark"; }, R"(Invalid theme: "Dark". Must be "dark", "light", or "system")"},
      {[](auto& c) { c.defaults->mode = "manual"; },
       R"(Invalid defaults.mode: "manual". Must be "human-in-the-loop" or "agentic")"},
      {[](auto& c) { c.defaults->completion_mode = "rebase"; },
       R"(Invalid defaults.completion_mode: "rebase". Must be "merge" or "pull_request")"},
      {[](auto& c) { c.concurrency->max_processes = 0; }, "Invalid concurrency.max_processes: 0. Must be at least 1"},
      {[](auto& c) { c.concurrency->max_retries = 9; }, "Invalid concurrency.max_retries: 9. Must be at most 5"},
      {[](auto& c) { c.context_monitor->sensitivity = "loud"; },
       R"(Invalid context_monitor.sensitivity: "loud". Must be "attentive", "focused", "quiet", or "off")"},
  };
  // Without this check, a case could fail for a reason other than its own change.
  ASSERT_TRUE(validate_config(full_valid()).has_value());
  for (const auto& c : cases) {
    KorvaneConfig config = full_valid();
    c.change(config);
    const auto result = validate_config(config);
    ASSERT_FALSE(result.has_value()) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(ConfigValidate, FirstFailureWinsAndUnsetSectionsAreSkipped) {
  KorvaneConfig config = full_valid();
  config.context_monitor->sensitivity = "loud";
  config.concurrency->max_retries = 6;
  config.defaults->mode = "x";
  // Three values are wrong, and defaults.mode was set last, yet it is the one reported: the order
  // of the checks decides, not the order of the changes.
  EXPECT_EQ(validate_config(config).error(), R"(Invalid defaults.mode: "x". Must be "human-in-the-loop" or "agentic")");

  KorvaneConfig bare;
  bare.version = "1.0";
  EXPECT_TRUE(validate_config(bare).has_value());
  // An empty theme is a set value, so it is checked and refused like an unknown word.
  bare.theme = "";
  EXPECT_EQ(validate_config(bare).error(), R"(Invalid theme: "". Must be "dark", "light", or "system")");

  for (const char* word : {"attentive", "focused", "quiet", "off"}) {
    KorvaneConfig ok = full_valid();
    ok.context_monitor->sensitivity = word;
    ok.theme = "system";
    ok.defaults->mode = "agentic";
    ok.defaults->completion_mode = "pull_request";
    // Zero retries is allowed, whereas zero processes is refused above.
    ok.concurrency->max_retries = 0;
    EXPECT_TRUE(validate_config(ok).has_value()) << word;
  }
}

}  // namespace
}  // namespace korvane::config
