// What a parse of entries.jsonl says of each line: a line that is not UTF-8
// anywhere (in a value, a key, a skipped member, around the object) is named
// for its bytes, any other refused line for the reader's own fault with its
// place, and each line read is marked as in its own form or not on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/memory/memory_entries.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::memory {
namespace {

namespace fs = std::filesystem;

// An entry in its own form: keys in order, no spaces, defaults written as the writer writes them.
std::string own_line(const std::string& id, const std::string& summary) {
  return R"({"id":")" + id + R"(","category":"decision","summary":")" + summary +
         R"(","content":"c","importance":0.5,"sourceTaskId":"t","createdAt":"2026-01-01T00:00:00Z",)"
         R"("updatedAt":"2026-01-01T00:00:00Z","useCount":0,"archived":false,"helpfulCount":0,)"
         R"("noiseCount":0,"misleadingCount":0})";
}

// The same entry with `extra` members put before its last key.
std::string line_with(const std::string& id, const std::string& extra) {
  std::string line = own_line(id, "s");
  line.insert(line.rfind(",\"misleadingCount\""), "," + extra);
  return line;
}

class MemoryEntriesParse : public ::testing::Test {
 protected:
  mutable MemoryEntriesCache cache_;
  SharedMemoryEntries parse(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    support::write_text(root_.path() / ".korvane/memory/entries.jsonl", text);
    auto parsed = load_shared_memory_entries(cache_, root_.path());
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? *parsed : nullptr;
  }

 private:
  support::TempFolder root_;
};

TEST_F(MemoryEntriesParse, EachRefusedLineIsNamedForItsFirstFault) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const struct {
    std::string name;
    std::string line;
    std::string error;  // empty: the line is read
  } cases[] = {
      {"not UTF-8 in a value", own_line("U1", "caf\xE9"), "stream did not contain valid UTF-8"},
      {"not UTF-8 in a key", line_with("U2", "\"x\xFF\":1"), "stream did not contain valid UTF-8"},
      {"overlong form in a skipped member", line_with("U3", "\"x\":\"\xC0\xAF\""),
       "stream did not contain valid UTF-8"},
      {"UTF-8 surrogate deep in a skipped member", line_with("U4", "\"x\":[{\"y\":\"\xED\xA0\x80\"}]"),
       "stream did not contain valid UTF-8"},
      {"past U+10FFFF after the object", own_line("U5", "s") + " \xF4\x90\x80\x80",
       "stream did not contain valid UTF-8"},
      {"a torn character at the line's end", own_line("U6", "s") + "\xE2\x80", "stream did not contain valid UTF-8"},
      {"not UTF-8 after a syntax fault", "{\"id\" \"\xFF\"}", "stream did not contain valid UTF-8"},
      {"escapes and characters of every length",
       own_line("R1", "\\u00e9\\ud83d\\ude00\\\"\\\\ \xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80"), ""},
      {"a no-break space after the object", own_line("R2", "s") + "\xC2\xA0", ""},
      // A member it does not know is kept, so it must be within the nesting limit too:
      // past it the line is set aside whole rather than rewritten without the member.
      {"nesting past the limit in a member it does not know", line_with("R3", "\"x\":" + deep),
       "recursion limit exceeded at line 1 column 360"},
      {"a key given twice", "{\"id\":\"D1\",\"id\":\"D2\"}", "duplicate field `id` at line 1 column 15"},
      {"a lone surrogate escape", own_line("E1", "\\ud800"), "unexpected end of hex escape at line 1 column 51"},
      {"a low surrogate first", own_line("E2", "\\udc00x"), "lone leading surrogate in hex escape at line 1 column 50"},
      {"a raw control character", own_line("E3", "a\tb"),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 46"},
      {"a number too large for any double", own_line("E5", "s").replace(own_line("E5", "s").find("0.5"), 3, "1e400"),
       "number out of range at line 1 column 79"},
      {"a count with a fraction",
       own_line("E7", "s").replace(own_line("E7", "s").find("\"useCount\":0"), 12, "\"useCount\":1.0"),
       "invalid type: floating point `1.0`, expected u32 at line 1 column 181"},
      {"a count below zero",
       own_line("E8", "s").replace(own_line("E8", "s").find("\"useCount\":0"), 12, "\"useCount\":-1"),
       "invalid value: integer `-1`, expected u32 at line 1 column 180"},
      {"an importance as text", own_line("E9", "s").replace(own_line("E9", "s").find("0.5"), 3, "\"0.5\""),
       "invalid type: string \"0.5\", expected f64 at line 1 column 79"},
      {"trailing characters", own_line("E10", "s") + "}", "trailing characters at line 1 column 251"},
      {"a missing field", "{\"id\":\"M1\"}", "missing field `category` at line 1 column 11"},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  const SharedMemoryEntries parsed = parse(lines);
  ASSERT_TRUE(parsed);
  std::size_t note = 0;
  for (std::size_t at = 0; at < std::size(cases); ++at) {
    const auto& c = cases[at];
    SCOPED_TRACE(c.name);
    if (c.error.empty()) continue;
    ASSERT_LT(note, parsed->unread_notes.size());
    EXPECT_EQ(parsed->unread_notes[note].line, at + 1);
    EXPECT_EQ(parsed->unread_notes[note].error, c.error);
    ++note;
  }
  EXPECT_EQ(note, parsed->unread_notes.size());
  ASSERT_EQ(parsed->entries.size(), 2u);
  EXPECT_EQ(parsed->entries[0].summary, "\xC3\xA9\xF0\x9F\x98\x80\"\\ \xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80");
}

TEST_F(MemoryEntriesParse, EachLineIsJudgedInItsOwnFormOnItsOwn) {
  const struct {
    std::string line;
    bool own_form;
  } cases[] = {
      {own_line("F1", "plain"), true},
      {own_line("F2", "spaced").replace(own_line("F2", "spaced").find("\"summary\""), 0, " "), false},
      {own_line("F3", "quote \\\" and \xC3\xA9"), true},
      {own_line("F4", "\\u00e9 escaped where the writer would not"), false},
      {own_line("F5", "s").replace(own_line("F5", "s").find(",\"useCount\":0"), 13, ""), false},  // a default left out
      {own_line("F6", "after a line not in form"), true},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  const SharedMemoryEntries parsed = parse(lines);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->lines.size(), std::size(cases));
  for (std::size_t at = 0; at < std::size(cases); ++at) {
    SCOPED_TRACE(cases[at].line);
    EXPECT_EQ(parsed->lines[at].size != 0, cases[at].own_form);
    if (cases[at].own_form) {
      EXPECT_EQ(parsed->bytes.substr(parsed->lines[at].offset, parsed->lines[at].size), cases[at].line);
    }
  }
  EXPECT_FALSE(parsed->exact_form);
  const SharedMemoryEntries exact = parse({own_line("X1", "a"), own_line("X2", "b")});
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->exact_form);
}

}  // namespace
}  // namespace korvane::memory
