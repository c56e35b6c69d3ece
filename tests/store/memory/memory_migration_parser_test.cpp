// Reading entries out of markdown: the older bullets and the lines the views
// are rendered with, section categories, trailers and content clean-up.
#include "store/memory/memory_migration_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/memory/memory_views.h"

namespace korvane::memory {
namespace {

using records::MemoryEntry;

// The file name matters as much as the text: it sets the category used before a known heading and
// decides which headings are known.
std::vector<MemoryEntry> parse(std::string_view file, std::string_view text) {
  return parse_legacy_memory_markdown(file, text);
}

TEST(LegacyMarkdownParser, SectionsChooseTheCategoryOnlyWithinTheirOwnView) {
  const auto entries = parse("project-facts.md",
                             "# Project facts\n"
                             "- **Before** -- any heading\n"
                             "## Tech Stack\n"
                             "- **Stack** -- C++23\n"
                             "## Decisions\n"
                             "- **Other view** -- falls back\n"
                             "##   CONVENTIONS  \n"
                             "- **Conv** -- upper case heading\n"
                             "### Patterns\n"
                             "- **Deeper** -- not a heading\n"
                             "## Anti Patterns\n"
                             "- **Other view again** -- falls back\n");
  ASSERT_EQ(entries.size(), 6u);
  // In order: no heading yet, so the file's default, pattern; Tech Stack; Decisions belongs to
  // another view, so back to the default; CONVENTIONS matches despite its case and extra spaces;
  // the ### line changes nothing, so convention stays; Anti Patterns is not a section of this
  // view, so the default again.
  const std::vector<std::string> categories = {"pattern",    "tech-stack", "pattern",
                                               "convention", "convention", "pattern"};
  for (std::size_t at = 0; at < entries.size(); ++at) EXPECT_EQ(entries[at].category, categories[at]) << at;

  const auto mistakes =
      parse("mistakes.md", "- **A** -- a\n## Anti-Patterns\n- **B** -- b\n## Mistakes\n- **C** -- c\n");
  ASSERT_EQ(mistakes.size(), 3u);
  // The default for mistakes.md is mistake, so A gets it without a heading, and C gets it from the
  // heading that ends the Anti-Patterns section.
  EXPECT_EQ(mistakes[0].category, "mistake");
  EXPECT_EQ(mistakes[1].category, "anti-pattern");
  EXPECT_EQ(mistakes[2].category, "mistake");
  // A file name that is not one of the views falls back to pattern.
  EXPECT_EQ(parse("notes.md", "- **X** -- y\n").at(0).category, "pattern");
}

TEST(LegacyMarkdownParser, BlocksKeepContinuationLinesAndSkipUnclosedSummaries) {
  // The bullet with the unclosed bold text yields no entry, yet it ends the block of Second, so
  // its words do not leak into that content.
  const auto entries = parse("decisions.md",
                             "# Decisions\n"
                             "## Decisions\n"
                             "- **First** -- one\n"
                             "- **Second** -- two\r\n"
                             "  continued here.\n"
                             "- **Unclosed summary -- never read\n"
                             "- **Third**\u2014 after an em dash...\n");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].category, "decision");
  EXPECT_EQ(entries[1].summary, "Second");
  // The CRLF is stored as a plain line feed and the continuation line keeps its indent; the full
  // stop is removed at the end of the whole block.
  EXPECT_EQ(entries[1].content, "two\n  continued here");
  EXPECT_EQ(entries[2].summary, "Third");
  // An em dash works as the separator even without a space before it, and the three closing dots
  // go together.
  EXPECT_EQ(entries[2].content, "after an em dash");
  EXPECT_EQ(entries[2].source_task_id, "migrated");
  EXPECT_EQ(entries[2].importance, 0.5f);
  // Ids must differ even between entries parsed in one call, likely within the same moment.
  EXPECT_NE(entries[0].id, entries[1].id);
  EXPECT_EQ(entries[0].id.size(), 26u);
}

TEST(LegacyMarkdownParser, TrailersAreReadClampedOrLeftInTheContent) {
  struct Case {
    std::string line;
    std::string content;
    std::string source;
    float importance;
  };
  // Numbers out of range are clamped: 1.7 gives 1 and -2 gives 0. A value that is no finite
  // number, or an empty source, makes the trailer invalid; it then stays in the content and the
  // defaults apply. With two valid trailers both are cut out and the last one wins. A repeated
  // bold summary is dropped, and accented letters survive the trimming of the dots.
  const std::vector<Case> cases = {
      {"- **S** -- Body. [source: task-7, importance: 0.9]", "Body", "task-7", 0.9f},
      {"- **S** -- Body [source: t, importance: 1.7]", "Body", "t", 1.0f},
      {"- **S** -- Body [source: t, importance: -2]", "Body", "t", 0.0f},
      {"- **S** -- Body [source: t, importance: high]", "Body [source: t, importance: high]", "migrated", 0.5f},
      {"- **S** -- Body [source: , importance: 0.9]", "Body [source: , importance: 0.9]", "migrated", 0.5f},
      {"- **S** -- Body [source: t, importance: nan]", "Body [source: t, importance: nan]", "migrated", 0.5f},
      {"- **S** -- Body [source: a, importance: 0.2]. then [source: b, importance: 0.3]", "Body then", "b", 0.3f},
      {"- **S** -- **S** -- twice written", "twice written", "migrated", 0.5f},
      {"- **S** -- Caf\u00e9 na\u00efve \u00fcber...", "Caf\u00e9 na\u00efve \u00fcber", "migrated", 0.5f},
  };
  for (const auto& c : cases) {
    const auto entries = parse("workflows.md", c.line);
    ASSERT_EQ(entries.size(), 1u) << c.line;
    EXPECT_EQ(entries[0].summary, "S") << c.line;
    EXPECT_EQ(entries[0].content, c.content) << c.line;
    EXPECT_EQ(entries[0].source_task_id, c.source) << c.line;
    // Exact comparison of floats works here because the parsed decimal and the literal round to
    // the same float.
    EXPECT_EQ(entries[0].importance, c.importance) << c.line;
  }
}

TEST(LegacyMarkdownParser, ARenderedViewReadsBackWithNewIds) {
  MemoryEntry entry;
  entry.id = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  entry.category = "anti-pattern";
  entry.summary = "Never block the GTK thread";
  entry.content = "Run git on a worker.";
  entry.importance = 0.7f;
  entry.source_task_id = "task-12";
  entry.created_at = entry.updated_at = "2026-01-02T03:04:05Z";
  // The rendered line carries category (through its heading), summary, content, source and
  // importance. What is not in the line cannot come back from it.
  const std::string view = render_memory_markdown({entry}, "mistakes.md");
  const auto back = parse("mistakes.md", view);
  ASSERT_EQ(back.size(), 1u) << view;
  EXPECT_NE(back[0].id, entry.id);
  EXPECT_EQ(back[0].category, "anti-pattern");
  EXPECT_EQ(back[0].summary, entry.summary);
  // The round trip is not exact: the closing full stop is lost, as with other bullets.
  EXPECT_EQ(back[0].content, "Run git on a worker");
  EXPECT_EQ(back[0].source_task_id, "task-12");
  EXPECT_EQ(back[0].importance, 0.7f);
  // These fields are not part of a rendered line, so they come back with their defaults, and the
  // creation time is set anew.
  EXPECT_EQ(back[0].use_count, 0u);
  EXPECT_FALSE(back[0].archived);
  EXPECT_FALSE(back[0].supersedes.has_value());
  EXPECT_TRUE(back[0].created_at.ends_with("Z"));
}

}  // namespace
}  // namespace korvane::memory
