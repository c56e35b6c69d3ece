// The YAML tree reader: shapes, styles, marks, documents, anchors and limits.
#include "base/yaml/yaml_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "base/yaml/tree_dump.h"

namespace korvane::yaml {
namespace {

using testing::dump;

// The name becomes part of the test's name in GoogleTest, so it may hold only letters, digits and
// underscores and must be unique within the suite.
struct ShapeCase {
  const char* name;
  std::string text;
  std::string tree;
};

class YamlTreeShape : public ::testing::TestWithParam<ShapeCase> {};

// Compares the whole dumped text, so a change of scalar style, tag, order or nesting fails the
// case even if the plain values are the same.
TEST_P(YamlTreeShape, ReadsTheTree) {
  const auto& c = GetParam();
  auto document = parse_yaml(c.text);
  // Stops here on a parse failure, because the next line reads through the result.
  ASSERT_TRUE(document.has_value()) << document.error().text();
  EXPECT_EQ(dump(document->root()), c.tree);
}

// In the expected trees a literal block starts with a bar and a folded one with >, quoted scalars
// keep their quotes, and an empty plain value leaves nothing after the colon. Line ends inside
// block scalars are shown as a backslash and n, while tabs stand as real tabs. For example, a
// folded block with the lines one and two gives ">one two\n", as folding turns the inner line end
// into a space and keeps the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, YamlTreeShape,
    ::testing::Values(
        ShapeCase{"empty_text", "", ""},
        ShapeCase{"only_comments_and_blank_lines", "# a comment\n\n   \n# another\n", ""},
        ShapeCase{"document_marker_alone", "---\n", ""},
        ShapeCase{"end_marker_after_one_document", "a: 1\n...\n", "{a: 1}"},
        ShapeCase{"start_and_end_markers", "---\na: 1\n...\n", "{a: 1}"},
        ShapeCase{"plain_scalar_root", "hello world", "hello world"},
        ShapeCase{"scalar_styles", "p: plain\ns: 'it''s'\nd: \"tab\\there\"\nl: |\n  one\n  two\nf: >\n  one\n  two\n",
                  "{p: plain, s: 'it's', d: \"tab\there\", l: |one\\ntwo\\n, f: >one two\\n}"},
        ShapeCase{"empty_values", "a:\nb: ''\nc: ~\n", "{a: , b: '', c: ~}"},
        ShapeCase{"duplicate_keys_kept_in_order", "k: 1\nj: 2\nk: 3\n", "{k: 1, j: 2, k: 3}"},
        ShapeCase{"block_sequence_at_key_indentation", "list:\n- a\n- b: c\n  d: e\n- - x\n  - y\n",
                  "{list: [a, {b: c, d: e}, [x, y]]}"},
        ShapeCase{"flow_collections", "{a: [1, 2], b: {}}", "{a: [1, 2], b: {}}"},
        ShapeCase{"collection_as_key", "? [a, b]\n: v\n{x: y}: w\n", "{[a, b]: v, {x: y}: w}"},
        ShapeCase{"numbers_as_keys_keep_their_digits", "5: five\n0x10: sixteen\n", "{5: five, 0x10: sixteen}"},
        ShapeCase{"crlf_line_ends", "a: 1\r\nb: |\r\n  x\r\n", "{a: 1, b: |x\\n}"},
        ShapeCase{"byte_order_mark_skipped",
                  "\xEF\xBB\xBF"
                  "a: 1\nb: 2\n",
                  "{a: 1, b: 2}"},
        // An editor's leftovers: each failing line read as blank, or its tab as a space.
        ShapeCase{"tab_only_line_inside_a_mapping", "a: 1\n\t\nb:\n  c: 2\n \t \n  d: 3\n", "{a: 1, b: {c: 2, d: 3}}"},
        ShapeCase{"spaces_and_tab_line_between_list_items", "list:\n  - x\n  \t\n  - y\n", "{list: [x, y]}"},
        ShapeCase{"tab_after_a_list_dash", "langs:\n-\tRust\n-  \tGo\n- - \tC\n", "{langs: [Rust, Go, [C]]}"},
        // The same from a Windows editor: a CR LF is one line end where the failing line is found.
        ShapeCase{"tab_only_line_inside_a_mapping_crlf", "a: 1\r\n\t\r\nb:\r\n  c: 2\r\n \t \r\n  d: 3\r\n",
                  "{a: 1, b: {c: 2, d: 3}}"},
        ShapeCase{"spaces_and_tab_line_between_list_items_crlf", "list:\r\n  - x\r\n  \t\r\n  - y\r\n",
                  "{list: [x, y]}"},
        ShapeCase{"tab_after_a_list_dash_crlf", "langs:\r\n-\tRust\r\n-  \tGo\r\n- - \tC\r\n",
                  "{langs: [Rust, Go, [C]]}"},
        ShapeCase{"literal_block_keeps_its_lines_of_indentation_and_tab", "l: |\n  one\n  \t\n  two\nm: 1\n\t\nn: 2\n",
                  "{l: |one\\n\t\\ntwo\\n, m: 1, n: 2}"},
        // Spaces and then a tab open a block's first line of text: the spaces are its
        // indentation and the tab is text, however deep the block and whatever its line ends.
        ShapeCase{"literal_block_whose_only_line_is_a_space_and_a_tab", "l: |\n \t\n", "{l: |\t\\n}"},
        ShapeCase{"block_scalars_opening_with_a_tab_at_every_depth",
                  "a:\n  f: >-\n   \tx\n  s:\n  - - |+\n      \t\n\n  l: |\n\n    \t\n     y\n",
                  "{a: {f: >\tx, s: [[|\t\\n\\n]], l: |\\n\t\\n y\\n}}"},
        ShapeCase{"block_scalar_opening_with_a_tab_between_crlf_line_ends", "l: |\r\n \t\r\nm: 1\r\n",
                  "{l: |\t\\n, m: 1}"},
        ShapeCase{"blank_line_with_a_tab_at_the_keys_own_indent_ends_the_block", "a:\n  l: |\n  \t\n  m: 1\n",
                  "{a: {l: |, m: 1}}"},
        ShapeCase{"escapes_in_double_quotes", "\"\\x41\\u00e9\\0\"", std::string("\"A\xC3\xA9") + '\0' + "\""},
        ShapeCase{"tags_resolved", "a: !!str 5\nb: !local x\n", "{a: !tag:yaml.org,2002:str 5, b: !!local x}"},
        ShapeCase{"yaml_directive", "%YAML 1.1\n---\na: b\n", "{a: b}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs a text that must be refused with the error it must give; a changed wording or position
// fails the case as much as an accepted text does.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string message;  // the full text, position included
};

class YamlTreeError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(YamlTreeError, RefusesWithOneMessage) {
  const auto& c = GetParam();
  auto document = parse_yaml(c.text);
  // If the text is accepted by mistake, the dump shows which tree was read from it. It is
  // evaluated only on that failure, when a document exists.
  ASSERT_FALSE(document.has_value()) << dump(document->root());
  EXPECT_EQ(document.error().text(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YamlTreeError,
    ::testing::Values(
        ErrorCase{"second_document_after_start_marker", "a: 1\n---\nb: 2\n",
                  "more than one document in the text at line 2 column 1"},
        ErrorCase{"second_document_after_end_marker", "a: 1\n...\n---\nb: 2\n",
                  "more than one document in the text at line 3 column 1"},
        ErrorCase{"bare_text_after_end_marker", "a: 1\n...\nb: 2\n",
                  "did not find expected <document start> at line 3 column 1"},
        ErrorCase{"second_empty_document", "---\n---\n", "more than one document in the text at line 2 column 1"},
        ErrorCase{"unclosed_quote", "a: 'open\n",
                  "while scanning a quoted scalar at line 1 column 4: found unexpected end of stream at line 2 "
                  "column 1"},
        ErrorCase{"bad_indentation", "a:\n  b: 1\n c: 2\n",
                  "while parsing a block mapping at line 1 column 1: did not find expected key at line 3 column 2"},
        ErrorCase{"tab_indentation", "a:\n\tb: 1\n",
                  "while scanning for the next token: found character that cannot start any token (a tab) at line 2 "
                  "column 1"},
        ErrorCase{"tab_indentation_after_a_mended_line", "a:\n  b: 1\n\t\n\tc: 2\n",
                  "while scanning a plain scalar at line 2 column 6: found a tab character that violates indentation "
                  "at line 4 column 1"},
        ErrorCase{"tab_in_the_indentation_of_the_failing_line", "a:\n  b: 1\n \t c: 2\n",
                  "while scanning a plain scalar at line 2 column 6: found a tab character that violates indentation "
                  "at line 3 column 2"},
        // Where a Windows editor's file fails, a CR LF is one line end, as in the lines the reader mends.
        ErrorCase{"tab_in_the_indentation_of_the_failing_line_crlf", "a:\r\n  b: 1\r\n \t c: 2\r\n",
                  "while scanning a plain scalar at line 2 column 6: found a tab character that violates indentation "
                  "at line 3 column 2"},
        ErrorCase{"invalid_utf8_after_crlf_lines", "a: b\r\n\r\nc: \xFF\r\n",
                  "invalid leading UTF-8 octet at line 3 column 4"},
        ErrorCase{"mapping_value_in_plain_scalar", "a: b: c\n",
                  "mapping values are not allowed in this context at line 1 column 5"},
        ErrorCase{"unknown_anchor", "a: *nowhere\n", "unknown anchor `nowhere` at line 1 column 4"},
        ErrorCase{"alias_inside_its_own_anchor", "a: &x [1, *x]\n",
                  "alias `x` refers to a node that contains it at line 1 column 11"},
        ErrorCase{"invalid_utf8", "a: b\nc: \xFF\n", "invalid leading UTF-8 octet at line 2 column 4"},
        ErrorCase{"invalid_utf8_after_byte_order_mark",
                  "\xEF\xBB\xBF"
                  "a: \xFF\n",
                  "invalid leading UTF-8 octet at line 1 column 4"},
        ErrorCase{"control_character", std::string("a: b\0c", 6),
                  "control characters are not allowed at line 1 column 5"},
        ErrorCase{"utf16_is_not_utf8",
                  "\xFF\xFE"
                  "a\0:\0",
                  "invalid leading UTF-8 octet at line 1 column 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YamlTree, MarksAreOneBasedLineAndCharacterColumn) {
  // Each é takes two bytes, so byte and character columns differ on the second line. The key
  // starts at column 3 after two spaces and fills 3 to 5, the colon is at 6, and the bracket at 8;
  // counted in bytes it would be at 10.
  auto document = parse_yaml("top:\n  \xC3\xA9t\xC3\xA9: [x, 'y']\n");
  ASSERT_TRUE(document.has_value()) << document.error().text();
  const YNode& root = document->root();
  EXPECT_EQ(root.mark.line, 1u);
  EXPECT_EQ(root.mark.column, 1u);
  const YNode& inner = *root.pairs.at(0).value;
  const YNode& key = *inner.pairs.at(0).key;
  EXPECT_EQ(key.mark.line, 2u);
  EXPECT_EQ(key.mark.column, 3u);
  const YNode& seq = *inner.pairs.at(0).value;
  EXPECT_EQ(seq.mark.column, 8u);  // "été" counts three characters
  // A quoted scalar's mark is at its opening quote: x is at column 9, the comma at 10, the space
  // at 11 and the quote at 12.
  EXPECT_EQ(seq.items.at(1)->mark.column, 12u);
}

TEST(YamlTree, AliasSharesTheAnchoredNode) {
  auto document = parse_yaml("base: &b {x: 1}\nfirst: *b\nsecond: *b\nscalar: &s text\nagain: *s\n");
  ASSERT_TRUE(document.has_value()) << document.error().text();
  const auto& pairs = document->root().pairs;
  ASSERT_EQ(pairs.size(), 5u);
  // Compares the pointers, not the contents: an alias must lead to the very node that was
  // anchored, and an equal copy would fail.
  EXPECT_EQ(pairs[1].value, pairs[0].value);
  EXPECT_EQ(pairs[2].value, pairs[0].value);
  EXPECT_EQ(pairs[4].value, pairs[3].value);
  EXPECT_EQ(dump(*pairs[2].value), "{x: 1}");
  // Aliases add no nodes of their own: root, 5 keys, base map with its pair, the scalar.
  EXPECT_EQ(document->node_count(), 1u + 5u + 3u + 1u);
}

TEST(YamlTree, AliasNamesTheLatestAnchorOfThatName) {
  // An alias is bound when it is read, so b keeps the first node even though the name n is given
  // to another one on the next line.
  auto document = parse_yaml("a: &n one\nb: *n\nc: &n two\nd: *n\n");
  ASSERT_TRUE(document.has_value()) << document.error().text();
  EXPECT_EQ(dump(document->root()), "{a: one, b: one, c: two, d: two}");
}

// Ten aliases per level over nine levels would expand to a billion nodes.
std::string billion_laughs(int levels) {
  // Level 0 is a sequence of ten scalars, 11 nodes. Each further level is one sequence with ten
  // aliases of the level before, so its expanded size is 1 + 10 times the previous: 111, 1,111,
  // 11,111, 111,111. The text itself grows by only one short line per level.
  std::string text = "l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int level = 1; level <= levels; ++level) {
    const std::string prev = "*l" + std::to_string(level - 1);
    text += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " [";
    // The separator goes before each alias except the first, giving "*l0, *l0" with no trailing
    // comma.
    for (int i = 0; i < 10; ++i) text += (i ? ", " : "") + prev;
    text += "]\n";
  }
  return text;
}

TEST(YamlTree, AliasExpansionCountsAgainstTheNodeBudget) {
  auto small = parse_yaml(billion_laughs(3));  // about 11,000 nodes expanded
  ASSERT_TRUE(small.has_value()) << small.error().text();

  auto bomb = parse_yaml(billion_laughs(9));
  ASSERT_FALSE(bomb.has_value());
  EXPECT_EQ(bomb.error().message, "document too large: more than 100000 nodes with aliases expanded");
  ASSERT_TRUE(bomb.error().mark.has_value());
  EXPECT_EQ(bomb.error().mark->line, 5u);  // the fifth level passes 100,000
}

TEST(YamlTree, NodeBudgetCountsPlainNodes) {
  // The sequence counts as a node too, so four items make five nodes and exactly meet the limit. A
  // fifth item makes six, and the error points at that item, e, in column 14.
  const YamlLimits limits{.max_nodes = 5};
  EXPECT_TRUE(parse_yaml("[a, b, c, d]", limits).has_value());  // five nodes
  auto over = parse_yaml("[a, b, c, d, e]", limits);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().text(), "document too large: more than 5 nodes with aliases expanded at line 1 column 14");
}

// Two levels give "[[]]". The innermost sequence is empty, so the nesting depth equals the number
// of levels.
std::string nested_flow(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

std::string nested_block(int levels) {
  std::string text;
  // Each key is indented two spaces more than the one before, so every line opens a mapping inside
  // the previous key's value.
  for (int level = 0; level < levels; ++level) text += std::string(level * 2, ' ') + "k:\n";
  return text;  // the innermost value is empty, so `levels` mappings nest
}

TEST(YamlTree, DepthLimitMatchesTheJsonReader) {
  // 127 nested collections are the most that pass, for flow and block style alike; an innermost
  // empty scalar does not count as a further level.
  EXPECT_TRUE(parse_yaml(nested_flow(127)).has_value());
  EXPECT_TRUE(parse_yaml(nested_block(127)).has_value());
  // One level more is refused, and the very deep text must end in the same ordinary error instead
  // of exhausting the call stack.
  for (const std::string& text : {nested_flow(128), nested_block(128), nested_flow(100000)}) {
    auto document = parse_yaml(text);
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().message, "recursion limit exceeded");
  }
}

TEST(YamlTree, AliasCannotReachPastTheDepthLimit) {
  // Each level nests the previous one, so the expanded depth grows by one per line.
  std::string text = "a0: &a0 [x]\n";
  // As written, no line nests deeper than a sequence in the root mapping; the depth comes only
  // from following the aliases. The reader must therefore add the depth of the anchored node to
  // the place where its alias stands.
  for (int level = 1; level < 130; ++level)
    text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [*a" + std::to_string(level - 1) + "]\n";
  auto document = parse_yaml(text);
  ASSERT_FALSE(document.has_value());
  EXPECT_EQ(document.error().message, "recursion limit exceeded");
  EXPECT_EQ(document.error().mark->line, 127u);
}

TEST(YamlTree, DocumentOutlivesMoves) {
  auto parsed = parse_yaml("a: &x [1, 2]\nb: *x\n");
  ASSERT_TRUE(parsed.has_value());
  // The tree is read only after two moves and with an alias in it, so links between nodes must
  // stay valid when the owning document changes place. Both a and b have to dump in full from the
  // last owner.
  YamlDocument moved = std::move(*parsed);
  YamlDocument again = std::move(moved);
  EXPECT_EQ(dump(again.root()), "{a: [1, 2], b: [1, 2]}");
}

}  // namespace
}  // namespace korvane::yaml
