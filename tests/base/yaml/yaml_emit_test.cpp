// The canonical YAML writer: style choice, layout, and round trips through the reader.
#include "base/yaml/yaml_emit.h"

#include <gtest/gtest.h>

#include <string>

#include "base/yaml/tree_dump.h"
#include "base/yaml/yaml_scalar.h"

namespace korvane::yaml {
namespace {

// The text is a std::string, not a pointer, so that a case can hold a NUL byte.
struct StyleCase {
  std::string text;
  ScalarStyle style;
};

// A text may stand plain only if no reader would take it for something else. Otherwise single
// quotes are the first choice, a literal block serves several lines, and double quotes are left
// for what needs escapes.
TEST(YamlEmit, ScalarStyleTable) {
  // Near pairs mark the borders. "a:b" is plain but "key: value" is not, since a colon separates
  // only before a space or at the end; likewise '#' opens a comment only at the start or after a
  // space. "2024-1-1" is plain because a YAML 1.1 date alone needs two-digit months and days,
  // while "2026-1-2 3:04:05" is quoted because the form with a time allows one digit. "1:30" is a
  // base-60 number in YAML 1.1, that is 90.
  const StyleCase cases[] = {
      {"standard", ScalarStyle::Plain},
      {"minimal", ScalarStyle::Plain},
      {"hello world", ScalarStyle::Plain},
      {"a:b", ScalarStyle::Plain},
      {"a#b", ScalarStyle::Plain},
      {"-x", ScalarStyle::Plain},
      {"?x", ScalarStyle::Plain},
      {":x", ScalarStyle::Plain},
      {"a\tb", ScalarStyle::Single},
      {"caf\xC3\xA9 \xE2\x80\x94 ok", ScalarStyle::Plain},
      {"1.2.3-beta", ScalarStyle::Plain},
      {"2024-01-01x", ScalarStyle::Plain},
      {"2024-1-1", ScalarStyle::Plain},
      {"12024-01-01", ScalarStyle::Plain},
      {"x1", ScalarStyle::Plain},
      // Reads as something else under YAML 1.1 or 1.2, or in our own reader.
      {"", ScalarStyle::Single},
      {"~", ScalarStyle::Single},
      {"null", ScalarStyle::Single},
      {"NULL", ScalarStyle::Single},
      {"true", ScalarStyle::Single},
      {"False", ScalarStyle::Single},
      {"yes", ScalarStyle::Single},
      {"No", ScalarStyle::Single},
      {"on", ScalarStyle::Single},
      {"OFF", ScalarStyle::Single},
      {"y", ScalarStyle::Single},
      {"n", ScalarStyle::Single},
      {"5", ScalarStyle::Single},
      {"-5", ScalarStyle::Single},
      {"0777", ScalarStyle::Single},
      {"0x1F", ScalarStyle::Single},
      {"0o17", ScalarStyle::Single},
      {"0b101", ScalarStyle::Single},
      {"1_000", ScalarStyle::Single},
      {"1:30", ScalarStyle::Single},
      {"1.0", ScalarStyle::Single},
      {"1.", ScalarStyle::Single},
      {".5", ScalarStyle::Single},
      {"1e3", ScalarStyle::Single},
      {"1.5e-7", ScalarStyle::Single},
      {"1.2.3", ScalarStyle::Single},
      // YAML 1.1 timestamps: a date, and a date with a time in each of its spellings.
      {"2024-01-01", ScalarStyle::Single},
      {"2026-12-28T14:22:57Z", ScalarStyle::Single},
      {"2026-12-28t14:22:57.123+01:00", ScalarStyle::Single},
      {"2026-1-2 3:04:05", ScalarStyle::Single},
      {"2026-12-28 14:22:57.5 -5", ScalarStyle::Single},
      {"2026-12-28T14:22:57 Z", ScalarStyle::Single},
      {".inf", ScalarStyle::Single},
      {"-.INF", ScalarStyle::Single},
      {".NaN", ScalarStyle::Single},
      {"<<", ScalarStyle::Single},
      {"18446744073709551616", ScalarStyle::Single},
      // Not allowed plain.
      {"- item", ScalarStyle::Single},
      {"-", ScalarStyle::Single},
      {"?", ScalarStyle::Single},
      {":", ScalarStyle::Single},
      {"key: value", ScalarStyle::Single},
      {"ends with colon:", ScalarStyle::Single},
      {"a #comment", ScalarStyle::Single},
      {"#hash", ScalarStyle::Single},
      {"[list]", ScalarStyle::Single},
      {"{map}", ScalarStyle::Single},
      {"&anchor", ScalarStyle::Single},
      {"*alias", ScalarStyle::Single},
      {"!tag", ScalarStyle::Single},
      {"|block", ScalarStyle::Single},
      {">folded", ScalarStyle::Single},
      {"'quoted'", ScalarStyle::Single},
      {"\"quoted\"", ScalarStyle::Single},
      {"%directive", ScalarStyle::Single},
      {"@at", ScalarStyle::Single},
      {"`tick", ScalarStyle::Single},
      {",comma", ScalarStyle::Single},
      {" leading", ScalarStyle::Single},
      {"trailing ", ScalarStyle::Single},
      {"\ttab", ScalarStyle::Single},
      {"---", ScalarStyle::Single},
      {"--- x", ScalarStyle::Single},
      {"...", ScalarStyle::Single},
      {"it's", ScalarStyle::Plain},
      // Several lines.
      {"one\ntwo", ScalarStyle::Literal},
      {"one\n", ScalarStyle::Literal},
      {"\ttab\nx", ScalarStyle::Literal},
      {"\n", ScalarStyle::Double},
      {"\n\n", ScalarStyle::Double},
      // Unprintable, or line breaks a reader would rewrite.
      {"bell\a", ScalarStyle::Double},
      {"cr\r\nlf", ScalarStyle::Double},
      {"nel\xC2\x85", ScalarStyle::Double},
      {"ls\xE2\x80\xA8", ScalarStyle::Double},
      {"bom\xEF\xBB\xBF", ScalarStyle::Double},
      {std::string("nul\0", 4), ScalarStyle::Double},
      {"bad\xFF", ScalarStyle::Double},
  };
  // The casts make a mismatch print as two numbers, and the brackets make leading and trailing
  // spaces visible.
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int>(scalar_style(c.text)), static_cast<int>(c.style)) << "[" << c.text << "]";
}

// Pins the layout byte for byte, so a change in indentation or quoting shows up here even when the
// result would still parse to the same data.
TEST(YamlEmit, CanonicalLayout) {
  OutNode doc = OutNode::mapping();
  OutNode repo = OutNode::mapping();
  // Both add and push can be chained, and entries come out in the order they were added.
  repo.add("name", OutNode::text("korvane"))
      .add("languages", OutNode::sequence().push(OutNode::text("c++")).push(OutNode::text("typescript")))
      .add("frameworks", OutNode::null());
  OutNode people = OutNode::sequence();
  // The kind of node decides the quoting, not its look: the integer 36 is written bare, while the
  // text "1.0" further down gets quotes so that it stays text.
  people.push(OutNode::mapping().add("name", OutNode::text("ada")).add("age", OutNode::integer(36)));
  people.push(OutNode::sequence().push(OutNode::text("x")).push(OutNode::text("z")));
  people.push(OutNode::sequence());
  people.push(OutNode::text("line one\nline two\n"));
  // The repo and people nodes are moved into the document here and must not be used afterwards.
  doc.add("korvane", OutNode::mapping()
                         .add("version", OutNode::text("1.0"))
                         .add("theme", OutNode::text("dark"))
                         .add("repo", std::move(repo))
                         .add("people", std::move(people))
                         .add("user", OutNode::mapping())
                         .add("worktree_assets", OutNode::sequence())
                         .add("notes", OutNode::text("first\n  indented\nlast"))
                         .add("flag", OutNode::boolean(false)));
  // A list under a key starts at the key's own column, and the first entry of a nested list or
  // mapping shares the line of its dash. Empty collections are written as {} and [] because a bare
  // key would read as null. In the blocks, "|" stands for one closing line break and "|-" for
  // none, which is how the two texts differ. The extra two spaces before "indented" are content,
  // on top of the block's four.
  EXPECT_EQ(emit_yaml(doc),
            "korvane:\n"
            "  version: '1.0'\n"
            "  theme: dark\n"
            "  repo:\n"
            "    name: korvane\n"
            "    languages:\n"
            "    - c++\n"
            "    - typescript\n"
            "    frameworks: null\n"
            "  people:\n"
            "  - name: ada\n"
            "    age: 36\n"
            "  - - x\n"
            "    - z\n"
            "  - []\n"
            "  - |\n"
            "    line one\n"
            "    line two\n"
            "  user: {}\n"
            "  worktree_assets: []\n"
            "  notes: |-\n"
            "    first\n"
            "      indented\n"
            "    last\n"
            "  flag: false\n");
}

TEST(YamlEmit, RootsAndBlockHeaders) {
  EXPECT_EQ(emit_yaml(OutNode::mapping()), "{}\n");
  EXPECT_EQ(emit_yaml(OutNode::sequence()), "[]\n");
  EXPECT_EQ(emit_yaml(OutNode::text("yes")), "'yes'\n");
  EXPECT_EQ(emit_yaml(OutNode::sequence().push(OutNode::text("a")).push(OutNode::integer(-1))), "- a\n- -1\n");
  // A reader takes a block's indentation from its first line that is not empty. Here that line
  // itself begins with a space, so the header states the width: with "2", the three spaces written
  // are two of layout and one of text.
  EXPECT_EQ(emit_yaml(OutNode::mapping().add("k", OutNode::text(" lead\nx"))), "k: |2-\n   lead\n  x\n");
  // The text opens with an empty line, and the stated width again leaves nothing for the reader to
  // work out.
  EXPECT_EQ(emit_yaml(OutNode::mapping().add("k", OutNode::text("\nafter"))), "k: |2-\n\n  after\n");
  EXPECT_EQ(emit_yaml(OutNode::mapping().add("k", OutNode::text("\tx\ny"))), "k: |2-\n  \tx\n  y\n");
  // A plain "|" keeps only one closing line break. This text ends in two, so "+" is needed to keep
  // them all.
  EXPECT_EQ(emit_yaml(OutNode::mapping().add("k", OutNode::text("keep\n\n"))), "k: |+\n  keep\n\n");
  // The control character forces double quotes, and inside them the tab is escaped too, though a
  // tab alone would only call for single quotes.
  EXPECT_EQ(emit_yaml(OutNode::mapping().add("k", OutNode::text("a\tb\x01"))), "k: \"a\\tb\\x01\"\n");
  // Inside single quotes a quote is doubled, so the one-character text becomes four quotes. In
  // "it's" the quote is not at the start, and the key stays plain.
  EXPECT_EQ(emit_yaml(OutNode::mapping().add("it's", OutNode::text("'"))), "it's: ''''\n");
  // Keys follow the same style rules as values, except that a key of several lines is
  // double-quoted where a value would become a literal block. The value "y" is quoted because YAML
  // 1.1 reads it as a boolean.
  EXPECT_EQ(emit_yaml(OutNode::mapping().add("true", OutNode::text("x")).add("a\nb", OutNode::text("y"))),
            "'true': x\n\"a\\nb\": 'y'\n");
}

TEST(YamlEmit, InvalidUtf8BecomesReplacementCharacters) {
  // The style follows the repaired text: the raw byte alone would call for double quotes, but
  // U+FFFD is printable, so the result is plain.
  EXPECT_EQ(emit_yaml(OutNode::text("a\xFF"
                                    "b")),
            "a\xEF\xBF\xBD"
            "b\n");
  // The bad byte is replaced and stands as it is; the control character after it is what brings in
  // the quotes and the escape.
  EXPECT_EQ(emit_yaml(OutNode::text("\xC3 \x01")), "\"\xEF\xBF\xBD \\x01\"\n");
}

// Every awkward text, written as a value, a list item, a nested value and a
// key, reads back through the tree as exactly that text.
class YamlRoundTrip : public ::testing::TestWithParam<std::string> {};

// Each place has its own trap: a value, a list item and a nested value sit at different
// indentations, and a key has to stay on one line.
TEST_P(YamlRoundTrip, ReadsBackTheSameText) {
  const std::string& text = GetParam();
  OutNode doc = OutNode::mapping();
  doc.add("value", OutNode::text(text));
  // The entries that follow the awkward text ("after", "n" and "end") show that it ended where it
  // should. A block that ran on, or a quote that closed late, would swallow or change them.
  doc.add("list", OutNode::sequence().push(OutNode::text(text)).push(OutNode::text("after")));
  doc.add("nested", OutNode::sequence().push(
                        OutNode::mapping().add("inner", OutNode::text(text)).add("next", OutNode::text("n"))));
  // The text is itself a key here, so a new parameter must differ from "value", "list", "nested"
  // and "end" for the five keys to stay distinct.
  doc.add(text, OutNode::text("as key"));
  doc.add("end", OutNode::text("end"));
  const std::string written = emit_yaml(doc);
  ASSERT_TRUE(written.ends_with("\n"));

  auto document = parse_yaml(written);
  ASSERT_TRUE(document.has_value()) << document.error().text() << "\n" << written;
  // This refers into the parsed document, which must therefore outlive every check below.
  const auto& pairs = document->root().pairs;
  // The count is asserted, not just expected, because the fixed indexes below would otherwise run
  // past the end.
  ASSERT_EQ(pairs.size(), 5u) << written;
  const auto is_text = [&](const YNode& node) {
    EXPECT_TRUE(node.is_scalar()) << written;
    EXPECT_EQ(node.text, text) << written;
    // A plain scalar must not have turned into something other than text.
    if (is_plain_untagged(node)) {
      // Comparing the characters is not enough: a bare true has the right ones but reads as a
      // boolean. Quoted and block scalars are text by their style, so only plain ones need this
      // check.
      EXPECT_FALSE(is_null(node) || as_bool(node) || as_float(node)) << written;
    }
  };
  is_text(*pairs[0].value);
  is_text(*pairs[1].value->items.at(0));
  EXPECT_EQ(pairs[1].value->items.at(1)->text, "after") << written;
  // The inner lookups use at(), so a list or mapping that came back too short throws and fails the
  // test instead of reading out of bounds.
  is_text(*pairs[2].value->items.at(0)->pairs.at(0).value);
  EXPECT_EQ(pairs[2].value->items.at(0)->pairs.at(1).value->text, "n") << written;
  is_text(*pairs[3].key);
  EXPECT_EQ(pairs[4].value->text, "end") << written;
}

// The 1200-character text is longer than the 1024 characters YAML allows for a simple key, so it
// tests the key form above all. The texts with one to three closing line breaks test that each
// break survives. Test names come from the index because gtest names cannot hold most of these
// characters; a text inserted in the middle therefore renames the cases after it.
INSTANTIATE_TEST_SUITE_P(AwkwardTexts, YamlRoundTrip,
                         ::testing::Values("", "plain", "with space", "~", "null", "Null", "true", "yes", "off", "5",
                                           "-5", "0777", "0x1F", "1.0", "1e3", ".inf", ".nan", "<<", "- dash", "-",
                                           "-x", "?", ":", ":x", "a: b", "a:", "a #b", "#x", "[a]", "{a}", "&a", "*a",
                                           "!a", "|a", ">a", "'", "''", "\"", "%a", "@a", "`a", " lead", "trail ",
                                           "\tx", "x\t", "a\tb", "---", "--- x", "...", "... x", "it's", "back\\slash",
                                           "caf\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x98\x80 emoji", "one\ntwo",
                                           "one\ntwo\n", "one\ntwo\n\n", "one\ntwo\n\n\n", "\n", "\n\n", "\nlead break",
                                           "  two lead\nx", " \n", "a\n ", "a\n  \nb", "line  \nend  ", "a\n\tb",
                                           "\ttab\nx", "# not a comment\nx", "---\nx", "x\n---\ny", "x\n...\ny",
                                           "a\r\nb", "cr\r", "nel\xC2\x85", "ls\xE2\x80\xA8", "bom\xEF\xBB\xBF",
                                           std::string("nul\0x", 5), "bell\a", "esc\x1B", "del\x7F", "c1\xC2\x80",
                                           std::string(1200, 'k'), "long " + std::string(2000, 'x') + "\nsecond"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace korvane::yaml
