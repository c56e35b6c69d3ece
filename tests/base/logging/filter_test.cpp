// Filter directives: the defaults, garbage falling back to them, explicit lists.
#include "base/logging/filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane::logging {
namespace {

struct Probe {
  const char* target;
  Level level;
};

// Probes across our own targets and the quieted libraries.
const std::vector<Probe> kProbes = {
    {"korvane_lib", Level::Info},
    {"korvane_lib::frontend_emit", Level::Debug},
    {"korvane_lib::reviews::store", Level::Warn},
    {"curl", Level::Info},
    {"curl", Level::Warn},
    {"gtk", Level::Error},
    {"webkit::network", Level::Warn},
    {"inotify", Level::Error},
    {"something_else", Level::Trace},
    {"openssl", Level::Error},
};

// What the default list lets through, probe by probe.
const std::vector<bool> kDefaultOutcome = {true, false, true, false, true, false, false, false, false, true};

TEST(Filter, UnsetAndGarbageUseTheDefaults) {
  const std::optional<std::string> values[] = {
      std::nullopt, "",          " , ",          "garbage",           "info,curl=loud",
      "=debug",     "info warn", "korvane_lib=", "korvane lib=debug", "[span]=info",
      "levels!"};
  for (const auto& value : values) {
    Filter filter = Filter::from_env_value(value ? value->c_str() : nullptr);
    for (std::size_t i = 0; i < kProbes.size(); ++i) {
      EXPECT_EQ(filter.enabled(kProbes[i].level, kProbes[i].target), kDefaultOutcome[i])
          << "value " << value.value_or("<unset>") << " probe " << kProbes[i].target << " "
          << level_name(kProbes[i].level);
    }
  }
}

TEST(Filter, ExplicitListsReplaceTheDefaults) {
  struct Case {
    const char* text;
    std::vector<bool> outcome;  // per probe
  };
  const Case cases[] = {
      // A bare level applies to every target, libraries included.
      {"debug", {true, true, true, true, true, true, true, true, false, true}},
      {"ERROR", {false, false, false, false, false, true, false, true, false, true}},
      // Without a bare level, unmatched targets are off.
      {"korvane_lib=debug", {true, true, true, false, false, false, false, false, false, false}},
      // The longest matching target wins, whatever the order.
      {"korvane_lib::frontend_emit=trace, warn ,korvane_lib=off",
       {false, true, false, false, true, true, true, true, false, true}},
      {"korvane_lib=off,korvane_lib::reviews=info,korvane=error",
       {false, false, true, false, false, false, false, false, false, false}},
      // A later directive for the same target replaces the earlier one.
      {"info,info=off,off", {false, false, false, false, false, false, false, false, false, false}},
      {"trace,curl=off,", {true, true, true, false, false, true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    auto parsed = Filter::parse(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    Filter from_env = Filter::from_env_value(c.text);
    for (std::size_t i = 0; i < kProbes.size(); ++i) {
      EXPECT_EQ(parsed->enabled(kProbes[i].level, kProbes[i].target), c.outcome[i])
          << c.text << " probe " << kProbes[i].target << " " << level_name(kProbes[i].level);
      EXPECT_EQ(from_env.enabled(kProbes[i].level, kProbes[i].target), c.outcome[i]) << c.text;
    }
  }
}

TEST(Filter, GarbageIsRefusedByTheParser) {
  for (const char* text : {"", ",", "verbose", "curl=loud", "=info", "a b=info", "a=b=c"}) {
    EXPECT_FALSE(Filter::parse(text)) << text;
  }
}

}  // namespace
}  // namespace korvane::logging
