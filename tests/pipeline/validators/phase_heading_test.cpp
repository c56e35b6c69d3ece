// The phase heading reader: what counts as a heading, the number and title it
// gives, why a line is refused, and a phase's title found in a whole document.
#include "pipeline/validators/phase_heading.h"

#include <gtest/gtest.h>

namespace korvane::validators {
namespace {

// Spaces before the hashes are allowed, other text is not. A line that stops at "### Phase" is no
// heading, while "### Phase : none" is a heading without a number.
TEST(PhaseHeading, NumberTitleAndFault) {
  const struct {
    const char* line;
    // The limit is the 32-bit maximum: 4294967295 is read, 4294967296 is refused as too large.
    // Leading zeros are dropped, so 07 gives 7.
    std::uint32_t number;
    const char* title;
    // Empty means the line must be read as a heading. When set, number and title in the row are
    // unused.
    std::optional<PhaseHeadingFault> fault;
  } cases[] = {
      {"### Phase 1: Sign in", 1, "Sign in", std::nullopt},
      {"  ### Phase 4294967295", 4294967295u, "", std::nullopt},
      {"### Phase 2 ::  Two  ", 2, "Two", std::nullopt},
      {"### Phase 07:x", 7, "x", std::nullopt},
      {"### Phase 4294967296: big", 0, "", PhaseHeadingFault::number_too_large},
      {"### Phase : none", 0, "", PhaseHeadingFault::no_number},
      {"### Phase", 0, "", PhaseHeadingFault::not_a_heading},
      {"## Phase 1: two hashes", 0, "", PhaseHeadingFault::not_a_heading},
      {"text ### Phase 1: inline", 0, "", PhaseHeadingFault::not_a_heading},
  };
  for (const auto& c : cases) {
    const auto heading = read_phase_heading(c.line);
    if (c.fault) {
      // Must be an assertion that stops the test, since `error()` has meaning only when there is
      // no value.
      ASSERT_FALSE(heading) << c.line;
      EXPECT_EQ(heading.error(), *c.fault) << c.line;
      // The short form drops the reason: each fault becomes an empty optional.
      EXPECT_EQ(phase_heading_number(c.line), std::nullopt) << c.line;
      continue;
    }
    ASSERT_TRUE(heading) << c.line;
    EXPECT_EQ(heading->number, c.number) << c.line;
    EXPECT_EQ(heading->title, c.title) << c.line;
    EXPECT_EQ(phase_heading_number(c.line), c.number) << c.line;
  }
}

// An empty title stands both for a heading without one and for no match. Phase 10 must not answer
// for 1, and the first of two equal numbers wins. 4294967296 would become 0 if cut to 32 bits and
// wrongly find "Zero".
TEST(PhaseHeading, TitleOfTheFirstHeadingOfTheNumber) {
  const struct {
    const char* document;
    std::uint64_t number;
    const char* title;
  } cases[] = {
      {"## Phases\n  ### Phase 3:   Wire the API  \n", 3, "Wire the API"},
      {"### Phase 1: One\r\n### Phase 2: Two\r\n", 2, "Two"},
      {"### Phase 2: First\n### Phase 2: Second\n", 2, "First"},
      {"### Phase 12: Twelve\n### Phase 1:\n", 1, ""},
      {"### Phase 10: Ten\n", 1, ""},
      {"text ### Phase 1: inline\n", 1, ""},
      {"### Phase 0: Zero\n", 4294967296u, ""},
      {"", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(phase_title(c.document, c.number), c.title) << c.document;
}

}  // namespace
}  // namespace korvane::validators
