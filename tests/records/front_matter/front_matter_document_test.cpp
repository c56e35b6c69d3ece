// The four cutting rules of documents with a YAML header, each with its own quirks.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/front_matter/front_matter_document.h"

namespace {

using namespace korvane::records;

TEST(SplitFrontmatter, FindsTheFirstLineOfThreeHyphens) {
  EXPECT_FALSE(split_frontmatter("a: 1\n--").has_value());
  const auto split = split_frontmatter("\na: 1\n---- more\nbody");
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->header, "\na: 1");
  EXPECT_EQ(split->rest, "- more\nbody");
  // Inside a block value, too: the header can never hold such a line.
  const auto early = split_frontmatter("\ntext: 'a\n---\nb'\n---\n");
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->header, "\ntext: 'a");
  EXPECT_EQ(early->rest, "\nb'\n---\n");
}

TEST(TaskDocumentSplit, Rules) {
  const struct {
    const char* name;
    const char* text;
    const char* header;  // nullptr: fails with `error`
    const char* separator;
    const char* body;
    const char* error;
  } cases[] = {
      {"plain", "---\nk: v\n---\n\n# T\n", "\nk: v", "\n\n", "# T\n", nullptr},
      {"blank lines and spaces first", "\n \t\n---\nk: v\n---\nB", "\nk: v", "\n", "B", nullptr},
      {"unicode space first", "\xE3\x80\x80---\nk\n---\nB", "\nk", "\n", "B", nullptr},
      {"rest of opening line", "--- x: 1\n---\n", " x: 1", "\n", "", nullptr},
      {"empty header", "---\n---\nB", "", "\n", "B", nullptr},
      {"closing with a word", "---\nk\n--- tail\nnext\n", "\nk", "", " tail\nnext\n", nullptr},
      {"closing with four hyphens", "---\nk\n----\nB", "\nk", "", "-\nB", nullptr},
      {"crlf", "---\r\nk: v\r\n---\r\n\r\nBody\r\n", "\r\nk: v\r", "\r\n\r\n", "Body\r\n", nullptr},
      {"byte-order mark", "\xEF\xBB\xBF---\nk\n---\n", nullptr, nullptr, nullptr,
       "task.md missing opening --- frontmatter delimiter"},
      {"no opening", "# Title\n---\n", nullptr, nullptr, nullptr, "task.md missing opening --- frontmatter delimiter"},
      {"empty", "", nullptr, nullptr, nullptr, "task.md missing opening --- frontmatter delimiter"},
      {"no closing", "---\nk: v\n", nullptr, nullptr, nullptr, "task.md missing closing --- frontmatter delimiter"},
  };
  for (const auto& c : cases) {
    const auto parts = split_task_document(c.text);
    if (c.header == nullptr) {
      ASSERT_FALSE(parts.has_value()) << c.name;
      EXPECT_EQ(parts.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(parts.has_value()) << c.name << ": " << parts.error();
    EXPECT_EQ(parts->header, c.header) << c.name;
    EXPECT_EQ(parts->separator, c.separator) << c.name;
    EXPECT_EQ(parts->body, c.body) << c.name;
  }
}

TEST(BacklogDocumentSplit, Rules) {
  const struct {
    const char* name;
    const char* text;
    const char* header;  // nullptr: fails with `error`
    const char* body;
    const char* error;
  } cases[] = {
      {"plain", "---\nid: b\n---\n\nBody\n\n", "id: b", "Body", nullptr},
      {"byte-order marks first", "\xEF\xBB\xBF\xEF\xBB\xBF---\nid: b\n---\nB", "id: b", "B", nullptr},
      {"crlf opening", "---\r\nid: b\r\n---\r\nB\r\n", "id: b\r", "B\r", nullptr},
      {"closing with a word is dropped", "---\nid: b\n--- word\nB\n", "id: b", "B", nullptr},
      {"no line after closing", "---\nid: b\n---", "id: b", "", nullptr},
      {"empty header line", "---\n\n---\nB", "", "B", nullptr},
      {"carriage returns and spaces stay", "---\nh\n---\n \r\nB \n", "h", " \r\nB ", nullptr},
      {"blank before opening", "\n---\nid: b\n---\n", nullptr, nullptr, "Missing frontmatter open delimiter"},
      {"space before opening", " ---\nid: b\n---\n", nullptr, nullptr, "Missing frontmatter open delimiter"},
      {"opening with text", "--- x\nid: b\n---\n", nullptr, nullptr, "Missing frontmatter open delimiter"},
      {"too short", "---", nullptr, nullptr, "Missing frontmatter open delimiter"},
      {"second line closes nothing", "---\n---\n", nullptr, nullptr, "Missing frontmatter close delimiter"},
      {"no closing", "---\nid: b\n", nullptr, nullptr, "Missing frontmatter close delimiter"},
  };
  for (const auto& c : cases) {
    const auto parts = split_backlog_document(c.text);
    if (c.header == nullptr) {
      ASSERT_FALSE(parts.has_value()) << c.name;
      EXPECT_EQ(parts.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(parts.has_value()) << c.name << ": " << parts.error();
    EXPECT_EQ(parts->header, c.header) << c.name;
    EXPECT_EQ(parts->body, c.body) << c.name;
  }
}

TEST(FrontmatterValue, LineRule) {
  const struct {
    const char* text;
    std::optional<std::string> model;
  } cases[] = {
      {"---\nname: a\nmodel: opus\n---\nbody", "opus"},
      {"\n  ---\nmodel:   opus  \r\n---\n", "opus"},
      {"---\nmodel:\nmodel: haiku\n---\n", std::nullopt},
      {"---\n  model: 'opus'\n---\n", "'opus'"},
      {"---\n# model: opus\n---\n", std::nullopt},
      {"---\nmod\nmodel:opus\n---\n", "opus"},
      {"---\nmodels: x\n---\n", std::nullopt},
      {"---\nmodel: opus\n", std::nullopt},
      {"model: opus\n", std::nullopt},
      {"---\nname: a\n---\nmodel: opus\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(frontmatter_value(c.text, "model:"), c.model) << c.text;
}

TEST(LensHead, BodyAfterTheHeader) {
  const struct {
    const char* text;
    std::optional<std::string> head;
  } cases[] = {
      {"  Lens text \n", "Lens text"},
      {"---\nname: x\n---\n\n  Look at this.\n\n", "Look at this."},
      {"---\nname: x\n--- ignored\nHead", "Head"},
      {"---\nname: x\n---\n \n\t\n", std::nullopt},
      {"---\nname: x\n---", std::nullopt},
      {"---\nno end", "---\nno end"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto head = lens_head(c.text);
    EXPECT_EQ(head ? std::optional<std::string>(std::string(*head)) : std::nullopt, c.head) << c.text;
  }
}

}  // namespace
