// The task front matter: golden written forms, the reading rules with their exact
// messages, and the quoting that keeps every text a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/front_matter/task_frontmatter.h"

namespace {

using korvane::records::FrontmatterWrapper;
using korvane::records::LinkedIssue;
using korvane::records::parse_task_frontmatter_yaml;
using korvane::records::serialize_frontmatter_wrapper;
using korvane::records::TaskFrontmatter;

// Sets the five fields the tests here give in a full read: id, status, stage and the two phase
// numbers. The others stay absent, so a test sees just what it adds.
TaskFrontmatter minimal() {
  TaskFrontmatter fm;
  fm.id = "task-login-01hx2k3m4n5p";
  fm.status = "active";
  fm.stage = "scope";
  fm.phase = 0;
  fm.total_phases = 1;
  return fm;
}

// Absent values come in two sorts. `type`, `priority`, `source`, `mode`, `created_by` and
// `assignee` are written as null, while `source_system`, `source_id`, `source_url`,
// `linked_issues` and `follows_from` leave no line at all.
TEST(TaskFrontmatterWrite, AbsentValuesAreSixNullKeysAndNothingElse) {
  EXPECT_EQ(serialize_frontmatter_wrapper({minimal()}),
            "korvane:\n"
            "  id: task-login-01hx2k3m4n5p\n"
            "  type: null\n"
            "  status: active\n"
            "  stage: scope\n"
            "  phase: 0\n"
            "  total_phases: 1\n"
            "  priority: null\n"
            "  source: null\n"
            "  mode: null\n"
            "  created_by: null\n"
            "  assignee: null\n");
}

// Quotes appear only where bare text would change its meaning: `1234` and `42` would read as
// numbers, and `Fix: login # now` holds a key mark and a comment mark. The URLs stay bare, because
// a colon with no blank after it is plain text in YAML.
TEST(TaskFrontmatterWrite, EveryKeyInTableOrder) {
  TaskFrontmatter fm = minimal();
  fm.type = "bug";
  fm.phase = 2;
  fm.total_phases = 3;
  fm.priority = "high";
  fm.source = "github";
  fm.source_system = "github";
  fm.source_id = "1234";
  fm.source_url = "https://github.com/o/r/issues/1234";
  fm.mode = "human-in-the-loop";
  fm.created_by = "ana";
  fm.assignee = "ana";
  // The first issue has no url and no title, and inside a list item such absent values are left
  // out, not written as null.
  fm.linked_issues = std::vector<LinkedIssue>{{"linear", "42", std::nullopt, std::nullopt},
                                              {"github", "7", "https://x.test/7", "Fix: login # now"}};
  fm.follows_from = "task-parent-01hx2k3m4n5p";
  EXPECT_EQ(serialize_frontmatter_wrapper({fm}),
            "korvane:\n"
            "  id: task-login-01hx2k3m4n5p\n"
            "  type: bug\n"
            "  status: active\n"
            "  stage: scope\n"
            "  phase: 2\n"
            "  total_phases: 3\n"
            "  priority: high\n"
            "  source: github\n"
            "  source_system: github\n"
            "  source_id: '1234'\n"
            "  source_url: https://github.com/o/r/issues/1234\n"
            "  mode: human-in-the-loop\n"
            "  created_by: ana\n"
            "  assignee: ana\n"
            "  linked_issues:\n"
            "  - system: linear\n"
            "    id: '42'\n"
            "  - system: github\n"
            "    id: '7'\n"
            "    url: https://x.test/7\n"
            "    title: 'Fix: login # now'\n"
            "  follows_from: task-parent-01hx2k3m4n5p\n");
  // The golden text shows the form; reading it back shows that no field is lost, and that the
  // quoted ids return as text.
  auto back = parse_task_frontmatter_yaml(serialize_frontmatter_wrapper({fm}));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->korvane, fm);

  // A list that is present but empty differs from an absent one: it is written as `[]` and reads
  // back as an empty vector, not as nullopt. Dropping the key for an empty list would lose that
  // difference.
  fm.linked_issues = std::vector<LinkedIssue>{};
  const std::string empty_list = serialize_frontmatter_wrapper({fm});
  EXPECT_NE(empty_list.find("\n  linked_issues: []\n"), std::string::npos) << empty_list;
  EXPECT_EQ(parse_task_frontmatter_yaml(empty_list)->korvane.linked_issues, std::vector<LinkedIssue>{});
}

// Texts that would read back as another kind, or that would end the line or open a new
// key, are quoted: they come back as the same text and add no key.
TEST(TaskFrontmatterWrite, TextsCannotInjectKeysOrChangeKind) {
  // The texts cover number forms, words for null and booleans, marks that open a list, comment,
  // mapping, alias, anchor, tag or block text, document markers, and blanks at the ends. Line
  // breaks are the hardest: YAML folds a bare or simply quoted break, so `a\r\nb` comes back whole
  // only if its breaks are escaped.
  const char* texts[] = {
      "1234",
      "007",
      "1e5",
      "true",
      "null",
      "~",
      "",
      "yes",
      "0x1f",
      "- x",
      "#tag",
      "a: b",
      "a #b",
      " padded ",
      "line\n  status: done",
      "x\nkorvane:\n  id: evil",
      "---",
      "...",
      "'q'",
      "{a: 1}",
      "[1]",
      "*alias",
      "&anchor",
      "!tag",
      "|",
      "end:",
      "a\r\nb",
      "\t",
      "\"",
      "%YAML",
      "@x",
      "`x",
  };
  // The same text goes into a required field, into optional ones and into the four texts of a
  // linked issue. The places differ: a bare `null` would make an optional field absent, and inside
  // a list item the text stands at a deeper indent.
  for (const char* text : texts) {
    TaskFrontmatter fm = minimal();
    fm.id = text;
    fm.type = text;
    fm.source_id = text;
    fm.created_by = text;
    fm.linked_issues = std::vector<LinkedIssue>{{text, text, text, text}};
    fm.follows_from = text;
    const std::string yaml = serialize_frontmatter_wrapper({fm});
    auto back = parse_task_frontmatter_yaml(yaml);
    ASSERT_TRUE(back.has_value()) << yaml << back.error();
    // Comparing the whole record catches a changed value and also a text that spilled over into
    // another declared field.
    EXPECT_EQ(back->korvane, fm) << yaml;
  }
}

struct ReadCase {
  const char* name;
  const char* yaml;
  const char* message;  // nullptr: reads
};

// Ends inside the `korvane` mapping, with a line break, so a test can append lines: two blanks of
// indent add a task key, none adds a key beside `korvane`.
const std::string kRequired = "korvane:\n  id: t\n  status: active\n  stage: scope\n  phase: 0\n  total_phases: 1\n";

TEST(TaskFrontmatterRead, FaultsGiveTheReaderMessage) {
  // Nothing after the colon and a written null are not the same. `korvane:` alone counts as a
  // mapping without keys and fails on the missing `id`, while `~` or `null` is refused as the
  // wrong type. The header as a whole follows the same rule. Missing fields are named one at a
  // time in field order, so a text lacking stage, phase and total reports `stage`. A repeated key
  // is a fault even if the first one had no value, and it is reported before fields still missing.
  const ReadCase cases[] = {
      {"empty header", "", "missing field `korvane` at line 1 column 1"},
      {"comments only", "\n# just a note\n\n", "missing field `korvane` at line 1 column 1"},
      {"task keys at the top", "\nid: t\nstatus: active\nstage: scope\nphase: 0\ntotal_phases: 1\n",
       "missing field `korvane` at line 2 column 1"},
      {"list header", "\n- korvane\n", "invalid type: sequence, expected struct FrontmatterWrapper at line 2 column 1"},
      {"null header", "~", "invalid type: null, expected struct FrontmatterWrapper at line 1 column 1"},
      {"quoted empty header", "''", "invalid type: string \"\", expected struct FrontmatterWrapper at line 1 column 1"},
      {"second korvane", "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  total_phases: 1\nkorvane:\n",
       "duplicate field `korvane` at line 8 column 1"},
      {"korvane empty", "\nkorvane:\n", "korvane: missing field `id` at line 2 column 9"},
      {"korvane empty mapping", "\nkorvane: {}\n", "korvane: missing field `id` at line 2 column 10"},
      {"korvane null", "\nkorvane: ~\n",
       "korvane: invalid type: null, expected struct TaskFrontmatter at line 2 column 10"},
      {"korvane null word", "\nkorvane: null\n",
       "korvane: invalid type: null, expected struct TaskFrontmatter at line 2 column 10"},
      {"korvane text", "\nkorvane: task\n",
       "korvane: invalid type: string \"task\", expected struct TaskFrontmatter at line 2 column 10"},
      {"no stage, phase or total", "\nkorvane:\n  id: t\n  status: active\n",
       "korvane: missing field `stage` at line 3 column 3"},
      {"no total_phases", "\nkorvane:\n  id: t\n  status: active\n  stage: scope\n  phase: 0\n",
       "korvane: missing field `total_phases` at line 3 column 3"},
      {"camel-case total", "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  totalPhases: 1\n",
       "korvane: missing field `total_phases` at line 3 column 3"},
      {"quoted phase", "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: '1'\n  total_phases: 1\n",
       "korvane.phase: invalid type: string \"1\", expected u32 at line 6 column 10"},
      {"negative phase", "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: -1\n  total_phases: 1\n",
       "korvane.phase: invalid type: integer `-1`, expected u32 at line 6 column 10"},
      {"fractional phase", "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 1.5\n  total_phases: 1\n",
       "korvane.phase: invalid type: floating point `1.5`, expected u32 at line 6 column 10"},
      {"total beyond u32", "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  total_phases: 4294967296\n",
       "korvane.total_phases: invalid value: integer `4294967296`, expected u32 at line 7 column 17"},
      {"id list", "\nkorvane:\n  id: [a]\n",
       "korvane.id: invalid type: sequence, expected a string at line 3 column 7"},
      {"second type", "\nkorvane:\n  id: t\n  type:\n  type: bug\n",
       "korvane: duplicate field `type` at line 5 column 3"},
      {"follows_from list",
       "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  total_phases: 1\n"
       "  follows_from: [a]\n",
       "korvane.follows_from: invalid type: sequence, expected a string at line 8 column 17"},
      {"linked_issues text",
       "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  total_phases: 1\n"
       "  linked_issues: none\n",
       "korvane.linked_issues: invalid type: string \"none\", expected a sequence at line 8 column 18"},
      {"linked issue without id",
       "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  total_phases: 1\n"
       "  linked_issues:\n  - system: github\n",
       "korvane.linked_issues[0]: missing field `id` at line 9 column 5"},
      {"empty linked issue",
       "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  total_phases: 1\n"
       "  linked_issues:\n  -\n",
       "korvane.linked_issues[0]: missing field `system` at line 9 column 4"},
      {"linked issue text",
       "\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  total_phases: 1\n"
       "  linked_issues: [gh-1]\n",
       "korvane.linked_issues[0]: invalid type: string \"gh-1\", expected struct LinkedIssue at line 8 column 19"},
      {"list as key", "\nkorvane:\n  [id]: t\n",
       "korvane: invalid type: sequence, expected field identifier at line 3 column 3"},
      {"second document", "\nkorvane: {}\n...\n---\nkorvane: {}\n",
       "more than one document in the text at line 4 column 1"},
      {"syntax", "\nkorvane:\n  id: 'open\n", nullptr},
  };
  for (const auto& c : cases) {
    auto read = parse_task_frontmatter_yaml(c.yaml);
    // The read must fail in each row before its message is looked at, as error() has a meaning
    // only on a failed result.
    ASSERT_FALSE(read.has_value()) << c.name;
    // A row with a null message, such as the unclosed quote, checks the refusal alone and leaves
    // the wording open.
    if (c.message != nullptr) {
      EXPECT_EQ(read.error(), c.message) << c.name;
    }
  }
}

// Whether a bare null counts as absent depends on the field. For an optional one, `~` or nothing
// after the colon gives nullopt and a quoted 'null' stays text; a required text with nothing after
// the colon becomes an empty string.
TEST(TaskFrontmatterRead, ValuesByKind) {
  // Appends lines to the required keys and returns the task. A failed read is noted with EXPECT,
  // since ASSERT works only in functions returning void, and an empty record is returned so that
  // the error is not dereferenced.
  auto read = [](const std::string& extra) {
    auto fm = parse_task_frontmatter_yaml(kRequired + extra);
    EXPECT_TRUE(fm.has_value()) << extra << (fm ? "" : fm.error());
    return fm ? fm->korvane : TaskFrontmatter{};
  };
  // Required texts take any scalar as written.
  auto numeric = parse_task_frontmatter_yaml(
      "korvane:\n  id: 42\n  status: cancelled\n  stage: true\n"
      "  phase: 0\n  total_phases: 0x2\n");
  // The kind of the field decides how a scalar is taken: `42` and `true` stay text as spelled for
  // id and stage, while `0x2` is turned into the number 2 for total_phases.
  ASSERT_TRUE(numeric.has_value()) << numeric.error();
  EXPECT_EQ(numeric->korvane.id, "42");
  EXPECT_EQ(numeric->korvane.status, "cancelled");
  EXPECT_EQ(numeric->korvane.stage, "true");
  EXPECT_EQ(numeric->korvane.total_phases, 2u);
  auto empty_id =
      parse_task_frontmatter_yaml("korvane:\n  id:\n  status: x\n  stage: y\n  phase: 0\n  total_phases: 1\n");
  ASSERT_TRUE(empty_id.has_value());
  // The key is present, so this is no missing field, and the text is empty.
  EXPECT_EQ(empty_id->korvane.id, "");

  EXPECT_EQ(read("  source_id: 1234\n").source_id, "1234");
  EXPECT_EQ(read("  source_id: ~\n").source_id, std::nullopt);
  EXPECT_EQ(read("  source_id: 'null'\n").source_id, "null");
  EXPECT_EQ(read("  follows_from:\n").follows_from, std::nullopt);
  EXPECT_EQ(read("  mode: autonomous\n").mode, "autonomous");
  EXPECT_EQ(read("  linked_issues:\n").linked_issues, std::nullopt);
  EXPECT_EQ(read("  linked_issues: ~\n").linked_issues, std::nullopt);
  EXPECT_EQ(read("  linked_issues: []\n").linked_issues, std::vector<LinkedIssue>{});
  // Inside an issue the rules are the same: the bare 17 becomes the text "17", and `url:` with no
  // value is absent.
  EXPECT_EQ(read("  linked_issues:\n  - system: github\n    id: 17\n    url:\n").linked_issues,
            (std::vector<LinkedIssue>{{"github", "17", std::nullopt, std::nullopt}}));
  const auto with_extra = read("  linked_issues:\n  - system: github\n    id: 17\n    extra: [1]\n").linked_issues;
  // Guards the next line, because front() on an empty vector is undefined.
  ASSERT_TRUE(with_extra && with_extra->size() == 1);
  EXPECT_EQ(with_extra->front().unknown.members.at(0).first, "extra");
  // Undeclared keys are kept, whatever they hold, at both levels.
  EXPECT_EQ(read("  title: Hand-added\n  notes: {a: [1, {b: [c]}]}\n").id, "t");
  // The extra keys stand on both sides of `korvane`, so the written text can show that each one
  // keeps its side.
  auto top = parse_task_frontmatter_yaml("other: {x: [1, 2]}\n" + kRequired + "trailer: 1\n");
  ASSERT_TRUE(top.has_value()) << top.error();
  const std::string written = serialize_frontmatter_wrapper(*top);
  // The value is kept but not its layout: the inline `{x: [1, 2]}` comes out as indented lines.
  EXPECT_TRUE(written.starts_with("other:\n  x:\n  - 1\n  - 2\nkorvane:\n")) << written;
  EXPECT_TRUE(written.ends_with("\ntrailer: 1\n")) << written;
  // Anchors and aliases resolve at every level.
  auto aliased = parse_task_frontmatter_yaml(
      "base: &who ana\nkorvane:\n  id: t\n  status: a\n  stage: s\n  phase: 0\n  total_phases: 1\n"
      "  created_by: *who\n  assignee: *who\n");
  // The anchor sits on an undeclared key outside `korvane` and is used twice inside it, so
  // undeclared values cannot be skipped while reading.
  ASSERT_TRUE(aliased.has_value()) << aliased.error();
  EXPECT_EQ(aliased->korvane.assignee, "ana");
}

}  // namespace
