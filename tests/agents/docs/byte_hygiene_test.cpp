// Every document is clean UTF-8 text with LF line ends and the shared layout: front matter
// between "---" lines, a blank line, then its one level-1 title.
#include <gtest/gtest.h>

#include <string>

#include "agent_document_text.h"
#include "agents/docs/builtin_agent_documents.h"
#include "base/utf8.h"

namespace korvane::agent_docs {
namespace {

// Checks the raw bytes first and then walks the layout from the top, each step starting where the
// last one ended. The ASSERT lines guard positions that later steps use, so the first document
// with a broken layout ends the whole test.
TEST(AgentDocumentBytes, AreCleanAndLaidOutAlike) {
  for (const BuiltinAgentDocument& document : builtin_agent_documents()) {
    SCOPED_TRACE(std::string(document.name));
    const std::string_view text = document.text;
    EXPECT_TRUE(is_valid_utf8(text));
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF")) << "byte order mark";
    EXPECT_EQ(text.find('\r'), std::string_view::npos) << "carriage return";
    EXPECT_EQ(text.find('\t'), std::string_view::npos) << "tab";
    EXPECT_TRUE(text.ends_with("\n") && !text.ends_with("\n\n")) << "one line feed at the end";
    ASSERT_TRUE(text.starts_with("---\n"));

    // Starts at index 3, the line feed of the opening "---", so even an empty front matter has its
    // closing line found.
    const auto close = text.find("\n---\n", 3);
    ASSERT_NE(close, std::string_view::npos) << "no closing front matter line";
    // Skips the five characters of "\n---\n".
    const std::string_view after = text.substr(close + 5);
    ASSERT_TRUE(after.starts_with("\n# ")) << "a blank line, then the title";
    // Starts past the blank line's own line feed at index 0.
    const auto title_end = after.find('\n', 1);
    ASSERT_NE(title_end, std::string_view::npos);
    // With "\n# \n" the title's line feed is at index 3, so an empty title fails; "\n# T\n" gives
    // 4.
    EXPECT_GT(title_end, 3u) << "empty title";

    int titles = 0;
    for (std::string_view line : testing::prose_lines(after)) {
      if (line.starts_with("# ")) ++titles;
    }
    EXPECT_EQ(titles, 1) << "exactly one level-1 heading outside code blocks";
  }
}

}  // namespace
}  // namespace korvane::agent_docs
