// The quick-open search: the scoring rules on their own, with the offsets of
// letters whose lower case has another UTF-8 length, and the walk over a real
// project with ignored folders, links and more matches than are returned.
#include <numeric>

#include "knowledge/project_files/file_search.h"
#include "project_files_fixture.h"

namespace korvane::project_files::testing {
namespace {

// Tests the scorer directly with literal names and paths, then the search command over files on
// disk. Both compare a score and a list of match offsets, which range() builds for contiguous
// matches. Offsets count bytes from the start of the path, even when the name is what matched, so
// a name in "docs/" starts at 5. The range is half-open and needs begin <= end, since the unsigned
// subtraction would otherwise wrap to a huge size.
std::vector<std::size_t> range(std::size_t begin, std::size_t end) {
  std::vector<std::size_t> offsets(end - begin);
  std::iota(offsets.begin(), offsets.end(), begin);
  return offsets;
}

TEST(FileMatchScore, EachRuleScoresAndMarksItsBytes) {
  struct Case {
    const char* what;
    std::string query, name, path;
    std::uint32_t score;
    std::vector<std::size_t> indices;
  };
  // Scores fall by tier: 1000 equal name, 800 name prefix, 600 inside the name, 400 inside the
  // path, and below that scattered letters at 200 minus 2 per skipped byte. For "sat" in
  // "src/app.txt" the hits 0, 4 and 8 skip 3 + 3 bytes, giving 188. For "az" the gap is 151 bytes,
  // so 200 - 302 would go below zero and the score stops at 1.
  const std::vector<Case> cases = {
      {"name equal in other case", "readme.MD", "README.md", "docs/README.md", 1000, range(5, 14)},
      {"name begins with it", "app", "app.txt", "src/app.txt", 800, range(4, 7)},
      {"name contains it", "pp.t", "app.txt", "src/app.txt", 600, range(5, 9)},
      {"path contains it", "src/a", "app.txt", "src/app.txt", 400, range(0, 5)},
      {"path contains it across folders", "s/ap", "x.txt", "xs/ap/x.txt", 400, range(1, 5)},
      {"scattered with gaps", "sat", "app.txt", "src/app.txt", 200 - 2 * (3 + 3), {0, 4, 8}},
      {"penalty beyond the score", "az", "z.txt", std::string("a") + std::string(150, 'b') + "/z.txt", 1, {0, 152}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto match = score_file_match(c.query, c.name, c.path);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->score, c.score);
    EXPECT_EQ(match->match_indices, c.indices);
    EXPECT_EQ(match->path, c.path);
  }
  EXPECT_FALSE(score_file_match("zq", "app.txt", "src/app.txt"));
  EXPECT_FALSE(score_file_match("", "app.txt", "src/app.txt"));
}

TEST(FileMatchScore, OffsetsPointIntoTheOriginalWhenLowerCaseChangesLength) {
  // U+0130 is two bytes and lowers to three; the Kelvin sign U+212A is three and lowers to one.
  const std::string istanbul = "\xC4\xB0stanbul.txt";
  // The literal is split because a hex escape takes as many hex digits as follow: written in one
  // piece, the "e" of "elvin" would join \xAA.
  const std::string kelvin =
      "\xE2\x84\xAA"
      "elvin.txt";
  struct Case {
    const char* what;
    std::string query, name, path;
    std::uint32_t score;
    std::vector<std::size_t> indices;
  };
  // In "d/" plus the Kelvin name the sign fills bytes 2 to 4 and "e" is at 5, though in the
  // lowered text "e" is at 3. A contiguous match marks all three bytes of the sign, so "kel" gives
  // 2 to 6. A scattered match marks just its first byte and measures gaps in original bytes: "dkv"
  // hits 0, 2 and 7, skips 1 + 4 and scores 190.
  const std::vector<Case> cases = {
      {"after a letter that grows", "stan", istanbul, "d/" + istanbul, 600, range(4, 8)},
      {"after a letter that shrinks", "elvin", kelvin, "d/" + kelvin, 600, range(5, 10)},
      {"the letter itself", "kel", kelvin, "d/" + kelvin, 800, range(2, 7)},
      {"equal name ends at the original's end", "kelvin.txt", kelvin, "d/" + kelvin, 1000, range(2, 14)},
      {"scattered across it", "dkv", kelvin, "d/" + kelvin, 200 - 2 * (1 + 4), {0, 2, 7}},
      {"in the path after it", "/kel", kelvin, "\xE2\x84\xAA/" + kelvin, 400, range(3, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto match = score_file_match(c.query, c.name, c.path);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->score, c.score);
    EXPECT_EQ(match->match_indices, c.indices);
    for (std::size_t at : match->match_indices) EXPECT_LT(at, c.path.size());
  }
}

class FileSearch : public ProjectFilesTest {};

TEST_F(FileSearch, WalksTheShownFilesBestFirstAndReturnsTwenty) {
  write(".gitignore", "build/\n");
  write("build/report.txt", "ignored\n");
  write("lib/report.txt.bak", "x\n");
  write("lib/my-report.txt", "x\n");
  // The query matches a folder name here, so this file earns the path tier, 400, and not the score
  // of an equal name.
  write("old/report.txt/x.md", "x\n");
  write("docs/REPORT.TXT", "x\n");
  write("a\\report.md", "backslash name\n");
  worktree::testing::write_text(outside_ / "report.txt", "outside\n");
  link(outside_, "outside-link");
  // Fifty matches for "note-" are well above the twenty that a search returns.
  for (int i = 0; i < 50; ++i) write("many/note-" + std::to_string(i) + ".md", "x\n");

  const json found = answer("search_files", {{"query", "report.txt"}});
  std::vector<std::pair<std::string, int>> paths;
  for (const auto& match : found) paths.emplace_back(match["path"], match["score"]);
  const std::vector<std::pair<std::string, int>> expected = {
      {"docs/REPORT.TXT", 1000},
      {"lib/report.txt.bak", 800},
      {"lib/my-report.txt", 600},
      {"old/report.txt/x.md", 400},
  };
  EXPECT_EQ(paths, expected) << found.dump(1);
  EXPECT_EQ(found[0]["name"], "REPORT.TXT");
  EXPECT_EQ(found[0]["matchIndices"], json(range(5, 15)));

  // The score of 800 shows that "a\report.md" is taken whole as the file's name; with "a" as a
  // folder, the query could not be a prefix of the name.
  const json backslash = answer("search_files", {{"query", "a\\rep"}});
  ASSERT_EQ(backslash.size(), 1u);
  EXPECT_EQ(backslash[0]["path"], "a\\report.md");
  EXPECT_EQ(backslash[0]["score"], 800);

  // Offsets point into the path as answered: past a letter that grows when lowered, past U+FFFD.
  write("docs/\xC4\xB0stanbul.txt", "x\n");
  write("caf\xe9-notes.txt", "x\n");
  // Both files were written after earlier searches in this test, so a listing kept from those
  // would lack them. In the path, U+0130 takes bytes 5 and 6 and "s" is at 7; an offset from the
  // lowered text would be 8.
  const json istanbul = answer("search_files", {{"query", "STANBUL"}});
  ASSERT_EQ(istanbul.size(), 1u);
  EXPECT_EQ(istanbul[0]["path"], "docs/\xC4\xB0stanbul.txt");
  EXPECT_EQ(istanbul[0]["matchIndices"], json(range(7, 14)));
  // The single byte 0xE9 is answered as the three bytes of U+FFFD, which moves "-" from byte 4 on
  // disk to byte 6 in the reply.
  const json latin1 = answer("search_files", {{"query", "-notes"}});
  ASSERT_EQ(latin1.size(), 1u);
  EXPECT_EQ(latin1[0]["path"], "caf\xEF\xBF\xBD-notes.txt");
  EXPECT_EQ(latin1[0]["matchIndices"], json(range(6, 12)));

  EXPECT_EQ(answer("search_files", {{"query", "note-"}}).size(), 20u);
  EXPECT_EQ(answer("search_files", {{"query", "zzzz"}}), json::array());
  // .git holds "HEAD" and "config"; neither it nor a linked folder is walked.
  EXPECT_EQ(answer("search_files", {{"query", "config"}}).size(), 1u);  // .korvane/config.yaml
}

}  // namespace
}  // namespace korvane::project_files::testing
