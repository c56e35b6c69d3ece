// The markdown views rendered from entries, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "store/memory/memory_views.h"

namespace korvane::memory {
namespace {

// Builds small entries and compares the rendered text with literals, from whole views down to a
// single line. Summary and source are fixed, so the id, category, importance, time and content are
// what sets the expected lines apart. The whole-view tests cover headings, selection and sorting,
// and the line test covers how importance is rounded.
records::MemoryEntry entry(std::string id, std::string category, float importance, std::string created,
                           std::string content = "Body") {
  return {.id = std::move(id),
          .category = std::move(category),
          .summary = "S",
          .content = std::move(content),
          .importance = importance,
          .source_task_id = "t-1",
          .created_at = created,
          .updated_at = created};
}

TEST(MemoryViews, EmptyViewsKeepEverySection) {
  EXPECT_EQ(render_memory_markdown({}, "decisions.md"), "# Past Decisions\n\n## Decisions\n\n\n");
  EXPECT_EQ(render_memory_markdown({}, "project-facts.md"),
            "# Project Facts\n\n## Tech Stack\n\n\n## Conventions\n\n\n## Patterns\n\n\n");
  EXPECT_EQ(render_memory_markdown({}, "builder-preferences.md"),
            "# Builder Preferences\n\n## Preferences\n\n\n## Corrections\n\n\n");
  EXPECT_EQ(render_memory_markdown({}, "workflows.md"), "# Proven Workflows\n\n## Workflows\n\n\n");
  EXPECT_EQ(render_memory_markdown({}, "mistakes.md"), "# Mistake Patterns\n\n## Mistakes\n\n\n## Anti-Patterns\n\n\n");
  // A name that is no known view gets a general title and no sections, so even an active entry is
  // not shown.
  EXPECT_EQ(render_memory_markdown({entry("a", "decision", 1, "c")}, "notes.md"), "# Memory\n\n");
}

TEST(MemoryViews, ActiveEntriesBestFirstInTheirSections) {
  auto archived = entry("gone", "mistake", 1.0f, "2026-05-01T00:00:00Z");
  archived.archived = true;
  // The entries are given out of order on purpose. high leads with 0.9, then newer comes before
  // low because they tie at 0.5 and it was created later. The archived entry is left out in spite
  // of its 1.0, and so is odd, whose capitalised category matches no section.
  const std::vector<records::MemoryEntry> entries{
      entry("low", "mistake", 0.5f, "2026-01-01T00:00:00Z", "Ends in a stop."),
      entry("high", "mistake", 0.9f, "2026-01-01T00:00:00Z", "No stop"),
      entry("newer", "mistake", 0.5f, "2026-02-01T00:00:00Z", "Two stops.."),
      archived,
      entry("anti", "anti-pattern", 0.25f, "2026-01-01T00:00:00Z", ""),
      entry("odd", "Mistake", 0.9f, "2026-01-01T00:00:00Z"),
  };
  // A stop is added only where the content does not end in one: "No stop" gains it, "Two stops.."
  // stays as it is, and empty content leaves the stop alone.
  EXPECT_EQ(render_memory_markdown(entries, "mistakes.md"),
            "# Mistake Patterns\n\n"
            "## Mistakes\n\n"
            "- [high] **S** -- No stop. [source: t-1, importance: 0.9]\n"
            "- [newer] **S** -- Two stops.. [source: t-1, importance: 0.5]\n"
            "- [low] **S** -- Ends in a stop. [source: t-1, importance: 0.5]\n"
            "\n"
            "## Anti-Patterns\n\n"
            "- [anti] **S** -- . [source: t-1, importance: 0.2]\n"
            "\n");
}

TEST(MemoryViews, ImportanceHasOneDecimalRoundedFromTheFloat) {
  // 0.25 and 0.75 are exact in binary, so they are true ties and go to the even digit, 0.2 and
  // 0.8. 0.35f lies slightly below 0.35 and gives 0.3, while 0.05f lies slightly above 0.05 and
  // gives 0.1. Rounding the decimal text instead would get 0.35 wrong.
  for (const auto& [value, text] : std::vector<std::pair<float, std::string>>{
           {1.0f, "1.0"}, {0.25f, "0.2"}, {0.75f, "0.8"}, {0.35f, "0.3"}, {0.0f, "0.0"}, {0.05f, "0.1"}}) {
    EXPECT_EQ(memory_entry_line(entry("i", "decision", value, "c", "x")),
              "- [i] **S** -- x. [source: t-1, importance: " + text + "]")
        << value;
  }
  // Equal importance (NaN counts as equal) falls back to the creation time, then file order.
  const std::vector<records::MemoryEntry> ties{entry("first", "workflow", NAN, "2026-01-01T00:00:00Z"),
                                               entry("second", "workflow", 0.5f, "2026-01-01T00:00:00Z")};
  const std::string text = render_memory_markdown(ties, "workflows.md");
  EXPECT_LT(text.find("[first]"), text.find("[second]"));
}

TEST(MemoryViews, RenderMemoryViewsKeepsTheGivenOrder) {
  // Each result pairs a file name with its text. The names are asked for in an order that is not
  // alphabetical, so sorting them would show.
  const auto views = render_memory_views({}, {"workflows.md", "decisions.md"});
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].first, "workflows.md");
  EXPECT_EQ(views[1].second, "# Past Decisions\n\n## Decisions\n\n\n");
  EXPECT_TRUE(is_memory_view_file("mistakes.md"));
  // The name has to match as a whole; a path that ends in a view's name does not count.
  EXPECT_FALSE(is_memory_view_file("../mistakes.md"));
}

}  // namespace
}  // namespace korvane::memory
