// Whatever a damaged or hand-edited file reads as, writing it and reading it back gives
// the same configuration and the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "store/config/config_file.h"

namespace korvane::config {
namespace {

// Builds a configuration full of values that are awkward in YAML, renders it, then damages that
// text with one to three random one-character edits per round. A damaged text that still parses is
// rendered and parsed again: the second reading must equal the first, and rendering it must repeat
// the same bytes. The edits come from a fixed seed, so a failing round comes back on the next run.
TEST(ConfigRoundTrip, MutatedDocumentsStayFixedPoints) {
  KorvaneConfig rich = default_config();
  rich.repo->languages = TextList{"c++", "'quoted'", "yes", "0x1F", "a: b", "#x", "\u00e9t\u00e9"};
  rich.repo->run_command = "make run\nthen more";
  rich.defaults->base_branch = "feature/x";
  rich.defaults->worktree_assets = TextList{};
  // Written plain, null, ~ and an empty value are YAML nulls, so these strings stay strings only
  // when the writer quotes them.
  rich.agents = AgentsConfig{ProductManagerAgentConfig{"null"}, ArchitectAgentConfig{TextList{"~", ""}}};
  rich.concurrency = ConcurrencyConfig{4294967295u, 0};
  rich.design_system = DesignSystemConfig{"true", "1.5", "2026-01-01T00:00:00Z"};
  rich.team = nlohmann::json{{"z", {1, -2, 2.5, "x", nullptr}}, {"a", {{"k", false}}}, {"m", "- y"}};
  rich.user = UserConfig{};
  const std::string canonical = render_config_yaml(rich);
  ASSERT_EQ(parse_config_yaml(canonical)->korvane, rich) << canonical;

  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const std::string alphabet = " :-\n'\"{}[]~#&*!|>0a";
  for (int round = 0; round < 3000; ++round) {
    std::string text = canonical;
    for (int edits = 1 + next() % 3; edits > 0; --edits) {
      const std::size_t at = next() % text.size();
      switch (next() % 3) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, alphabet[next() % alphabet.size()]); break;
        default: text[at] = alphabet[next() % alphabet.size()]; break;
      }
    }
    const auto parsed = parse_config_yaml(text);
    // An edit may break the syntax, and refusing such a text is a valid answer; the round trip is
    // asked only of texts that parse.
    if (!parsed) continue;
    const std::string written = render_config_yaml(parsed->korvane);
    const auto again = parse_config_yaml(written);
    ASSERT_TRUE(again.has_value()) << text << "\n=> " << written << "\n-> " << again.error();
    EXPECT_EQ(again->korvane, parsed->korvane) << text;
    EXPECT_EQ(render_config_yaml(again->korvane), written) << text;
  }
}

}  // namespace
}  // namespace korvane::config
