// The file viewer and the commit viewer: the size limit at its edge, binary and
// non-UTF-8 content, links, and a file read as it was at a commit.
#include <string>

#include "project_files_fixture.h"

namespace korvane::project_files::testing {
namespace {

// Exercises two readers that share their size limit and refusal texts: one takes the file from the
// working folder, the other from a commit. Each test prepares content first, then checks the
// readable cases with answer() and a table of exact refusals with refusal(). The limit is
// 1,048,576 bytes and is inclusive, so tests use kLimit and kLimit + 1.
constexpr std::size_t kLimit = 1024 * 1024;
constexpr std::string_view kTooLarge = "File too large to display (exceeds 1 MB limit)";
constexpr std::string_view kBinary = "Binary file — cannot display";

class Viewer : public ProjectFilesTest {};

TEST_F(Viewer, ReadsTextUpToOneMebibyteAndRefusesWhatItCannotShow) {
  write("exact.txt", std::string(kLimit, 'a'));
  write("over.txt", std::string(kLimit + 1, 'a'));
  // The zero bytes make this binary, and the length of 4 keeps them in the string. The next file
  // has no zero byte and gets the same refusal because it is not valid UTF-8.
  write("utf16.txt", std::string("h\0i\0", 4));
  write("latin1.txt", "caf\xe9\n");
  // The zero sits at offset 9000, past the 8192 bytes that are probed.
  write("late-zero.txt", std::string(9000, 'x') + std::string(1, '\0'));
  link(repo_ / "README.md", "file-link");
  link(outside_ / "secret.txt", "passwd-link");
  link(outside_, "outside-link");

  EXPECT_EQ(answer("read_file_content", {{"path", "exact.txt"}}).get<std::string>().size(), kLimit);
  EXPECT_EQ(answer("read_file_content", {{"path", "file-link"}}), "hello\n");
  EXPECT_EQ(answer("read_file_content", {{"path", "./src//app.txt"}}), "one\ntwo\nthree\n");
  // A zero byte after the first 8 KiB is text by the probe's rule.
  EXPECT_EQ(answer("read_file_content", {{"path", "late-zero.txt"}}).get<std::string>().size(), 9001u);

  // A link to an outside folder is named as a directory, but a path through it reports no file,
  // while a link straight to an outside file is refused as traversal. The empty path means the
  // project root, hence a directory.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"over.txt", std::string(kTooLarge)},
      {"utf16.txt", std::string(kBinary)},
      {"latin1.txt", std::string(kBinary)},
      {"missing.txt", "File not found: missing.txt"},
      {"src", "Path is a directory: src"},
      {"", "Path is a directory: "},
      {"outside-link", "Path is a directory: outside-link"},
      {"outside-link/secret.txt", "File not found: outside-link/secret.txt"},
      {"passwd-link", "Invalid path: directory traversal not allowed"},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(refusal("read_file_content", {{"path", path}}), text);
  }
}

TEST_F(Viewer, ReadsAFileAsItWasAtACommit) {
  // Taken before the second commit, since HEAD moves with it; the old text of src/app.txt is later
  // read through this hash.
  const std::string first = rev("HEAD");
  write("src/app.txt", "changed\n");
  write("big.txt", std::string(kLimit + 1, 'b'));
  write("blob.bin", std::string("\0\1\2", 3));
  commit_all("second");
  const std::string second = rev("HEAD");

  EXPECT_EQ(answer("read_file_at_commit", {{"path", "src/app.txt"}, {"commit", first}}), "one\ntwo\nthree\n");
  // Surrounding blanks are trimmed and seven digits are enough to name a commit.
  EXPECT_EQ(answer("read_file_at_commit", {{"path", "src/app.txt"}, {"commit", " " + second.substr(0, 7) + "\t"}}),
            "changed\n");

  const std::string hash_text =
      "' is not a commit hash, so the file cannot be read at it. Open the finding's run to see which commit it "
      "recorded.";
  // The same big.txt is too large at the second commit and not found at the first, where it did
  // not exist yet. A rooted path is looked up as written and reported as not found. Six digits, 65
  // digits, a revision name such as HEAD~1 and text shaped like an option all fail the hash check,
  // and the message quotes the trimmed text.
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"path", "big.txt"}, {"commit", second}}, std::string(kTooLarge)},
      {{{"path", "blob.bin"}, {"commit", second}}, std::string(kBinary)},
      {{{"path", "big.txt"}, {"commit", first}}, "File not found at commit " + first.substr(0, 7) + ": big.txt"},
      {{{"path", "/README.md"}, {"commit", first}}, "File not found at commit " + first.substr(0, 7) + ": /README.md"},
      {{{"path", "README.md"}, {"commit", "abcdef"}}, "'abcdef" + hash_text},
      {{{"path", "README.md"}, {"commit", " HEAD~1 "}}, "'HEAD~1" + hash_text},
      {{{"path", "README.md"}, {"commit", "--output=/tmp/x"}}, "'--output=/tmp/x" + hash_text},
      {{{"path", "README.md"}, {"commit", std::string(65, 'a')}}, "'" + std::string(65, 'a') + hash_text},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(refusal("read_file_at_commit", args), text);
  }
}

}  // namespace
}  // namespace korvane::project_files::testing
