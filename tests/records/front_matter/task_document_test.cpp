// task.md as a whole: title and body, and rewriting that changes nothing it need not.
#include <gtest/gtest.h>

#include <string>

#include "records/front_matter/task_document.h"

namespace {

using namespace korvane::records;

// The first document of a new task, in the form task creation writes it.
const std::string kNewTask =
    "---\n"
    "korvane:\n"
    "  id: task-login-01hx2k3m4n5p\n"
    "  type: task\n"
    "  status: active\n"
    "  stage: scope\n"
    "  phase: 0\n"
    "  total_phases: 1\n"
    "  priority: normal\n"
    "  source: manual\n"
    "  mode: human-in-the-loop\n"
    "  created_by: null\n"
    "  assignee: null\n"
    "---\n"
    "\n"
    "# Fix the login\n"
    "\n"
    "## Story Brief\n"
    "\n"
    "The form forgets the user.\n";

// The separator takes in the line end of the closing `---` and the blank line after it, hence two
// line breaks, and the body starts at its first written character. Keeping the two apart lets a
// later rewrite put the same bytes back.
TEST(TaskDocument, ReadsFrontmatterTitleAndBody) {
  auto doc = parse_task_frontmatter(kNewTask);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->frontmatter.id, "task-login-01hx2k3m4n5p");
  EXPECT_EQ(doc->frontmatter.created_by, std::nullopt);
  EXPECT_EQ(doc->title, "Fix the login");
  EXPECT_EQ(doc->separator, "\n\n");
  EXPECT_EQ(doc->body, "# Fix the login\n\n## Story Brief\n\nThe form forgets the user.\n");

  // The markers are there but hold no key, so the fault comes from the YAML reader; its message is
  // passed on with its position, behind a fixed prefix.
  auto bad = parse_task_frontmatter("---\n---\nbody");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "Failed to parse frontmatter YAML: missing field `korvane` at line 1 column 1");
}

// One `#` and then a space or tab makes a title line, so `##  Not` and `#NoBlank` are passed over.
// Surrounding blanks and the CR are cut off. A `#` with only blanks after it still ends the
// search: its title is empty and `# Later` is not used.
TEST(TaskDocument, TitleIsTheFirstHashBlankLine) {
  const struct {
    const char* body;
    const char* title;
  } cases[] = {
      {"# Title\n", "Title"},  {"intro\n##  Not\n#NoBlank\n#   Spaced out  \r\n# Later\n", "Spaced out"},
      {"#   \n# Later\n", ""}, {"text only\n", ""},
      {"#\tTabbed", "Tabbed"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(task_title(c.body), c.title) << c.body;
}

// The second text is not in the form the writer gives: written anew it would lose its comment and
// quotes and gain null keys such as `type: null`. Equal bytes therefore mean that an unchanged
// front matter hands back the text itself.
TEST(TaskDocument, UnchangedRewriteIsByteIdentical) {
  const std::string documents[] = {
      kNewTask,
      // Hand-written: comments, extra keys, quoting and CR LF line ends all survive.
      "\n---\r\n# note\r\nkorvane:\r\n  id: \"t\"\r\n  title: hand\r\n  status: active\r\n  stage: scope\r\n"
      "  phase: 0\r\n  total_phases: 1\r\nextra: 1\r\n--- trailing\r\n\r\nBody\r\n",
  };
  for (const std::string& text : documents) {
    auto doc = parse_task_frontmatter(text);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    auto again = rewrite_task_frontmatter(text, doc->frontmatter);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, text);
  }
}

TEST(TaskDocument, ChangedRewriteKeepsBodyAndSeparatorAndIsStable) {
  auto doc = parse_task_frontmatter(kNewTask);
  ASSERT_TRUE(doc.has_value());
  TaskFrontmatter changed = doc->frontmatter;
  // `stage` changes a key that is there; `source_id` adds one, which has to land between `source`
  // and `mode`, not at the end.
  changed.stage = "design";
  changed.source_id = "1234";
  auto once = rewrite_task_frontmatter(kNewTask, changed);
  ASSERT_TRUE(once.has_value()) << once.error();
  EXPECT_EQ(*once,
            "---\n"
            "korvane:\n"
            "  id: task-login-01hx2k3m4n5p\n"
            "  type: task\n"
            "  status: active\n"
            "  stage: design\n"
            "  phase: 0\n"
            "  total_phases: 1\n"
            "  priority: normal\n"
            "  source: manual\n"
            "  source_id: '1234'\n"
            "  mode: human-in-the-loop\n"
            "  created_by: null\n"
            "  assignee: null\n"
            "---\n"
            "\n"
            "# Fix the login\n"
            "\n"
            "## Story Brief\n"
            "\n"
            "The form forgets the user.\n");
  // Written again and again: no blank line creeps in, and the id stays text.
  std::string text = *once;
  // Three rounds of read, change and write, with phase going from 0 to 3. A writer adding its own
  // line break after `---` would lengthen the gap once a round.
  for (int i = 0; i < 3; ++i) {
    auto parsed = parse_task_frontmatter(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->frontmatter.source_id, "1234");
    parsed->frontmatter.phase += 1;
    text = compose_task_document(parsed->frontmatter, parsed->separator, parsed->body);
  }
  EXPECT_NE(text.find("---\n\n# Fix the login\n\n## Story Brief"), std::string::npos) << text;
  EXPECT_EQ(parse_task_frontmatter(text)->body, doc->body);

  // A closing line with a word keeps it at the start of the body across rewrites.
  auto worded = rewrite_task_frontmatter(
      "---\nkorvane: {id: t, status: a, stage: s, phase: 0, total_phases: 1}\n--- x\nB", changed);
  ASSERT_TRUE(worded.has_value());
  // Only the tail is compared, since the header is now written from `changed`, which belongs to
  // another task than `t`.
  EXPECT_TRUE(worded->ends_with("\n--- x\nB")) << *worded;
}

TEST(TaskDocument, HeaderAttemptsToCloseEarlyStayInsideTheValue) {
  auto doc = parse_task_frontmatter(kNewTask);
  ASSERT_TRUE(doc.has_value());
  TaskFrontmatter fm = doc->frontmatter;
  // Written bare, the second line of this text would close the header and push `injected: 1` into
  // the body; the assignee below would set a second `status`.
  fm.type = "x\n---\ninjected: 1";
  fm.assignee = "bob\n  status: done";
  const std::string text = compose_task_document(fm, doc->separator, doc->body);
  auto back = parse_task_frontmatter(text);
  ASSERT_TRUE(back.has_value()) << text << back.error();
  EXPECT_EQ(back->frontmatter, fm) << text;
  // An early close would show here, as the body would then start before `# Fix the login`.
  EXPECT_EQ(back->body, doc->body);
}

}  // namespace
