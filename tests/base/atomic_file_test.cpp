// Atomic rewrites and log appends on real files in a temporary folder.
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/file_size_limit.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Runs the atomic writer, the staged writer, the private-file creator and the line appender
// against a real folder made anew for each test. SetUp creates the folder and pins the umask, the
// tests look at the outcome through read, mode_of and names, and TearDown restores the umask
// before it deletes the folder. Many tests end by listing the folder, because a temporary file
// left behind shows up there as an extra name. The concurrent tests collect what their threads did
// and judge it only after joining them.
class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-atomic-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer. A failure here stops SetUp with dir_ still empty, and GoogleTest still runs
    // TearDown.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The umask belongs to the whole process, and umask returns the previous one, which TearDown
    // needs. With 022 fixed, the 0644 expected of a new file does not depend on the shell that
    // started the tests.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(dir_);
  }

  // Gives an empty string for a file that cannot be opened as well as for an empty one, so an
  // empty result does not prove that the file exists.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A plain truncating write that sets up a file without using the code under test. The temporary
  // stream is closed at the end of the statement, so the next line already sees the text.
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
  // sticky: 0100644 becomes 0644.
  static mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }
  // Sorted because a directory iterator has no fixed order. Hidden names are included, which is
  // how a leftover temporary file starting with a dot is noticed; subfolders are not entered.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path dir_;
  // This initial value is what TearDown sets if SetUp stops before it has read the real umask.
  mode_t old_umask_ = 022;
};

TEST_F(AtomicFileTest, CreatesAndReplacesLeavingNoTemporaryFile) {
  const fs::path target = dir_ / "state.json";
  ASSERT_TRUE(write_file_atomic(target, "{\n  \"a\": 1\n}"));
  EXPECT_EQ(read(target), "{\n  \"a\": 1\n}");
  EXPECT_EQ(mode_of(target), 0644u);

  // The new text is shorter than the old one, so bytes left over from the first write would show
  // at the end.
  ASSERT_TRUE(write_file_atomic(target, "short"));
  EXPECT_EQ(read(target), "short");
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});

  // Empty text is content like any other and has to replace "short".
  ASSERT_TRUE(write_file_atomic(target, ""));
  EXPECT_EQ(read(target), "");
}

TEST_F(AtomicFileTest, AStagedFileTouchesTheTargetOnlyWhenCommitted) {
  const fs::path target = dir_ / "program";
  write(target, "old");
  {
    // The inner scope ends the life of both the emptied object and the one moved to before the
    // folder is listed again.
    auto dropped = try_stage_file_atomic(target, "dropped");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(names().size(), 2u) << "the staged text waits beside the target";
    auto moved = std::move(*dropped);  // the move hands the temporary file over, once
  }
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"program"}) << "a staged file never committed is removed";

  auto kept = try_stage_file_atomic(target, "new");
  ASSERT_TRUE(kept);
  ASSERT_TRUE(kept->commit());
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"program"});
  EXPECT_FALSE(kept->commit()) << "committed once only";
  EXPECT_EQ(read(target), "new");
}

// The existing mode and the requested one both act as limits: a 0600 file stays 0600 when no mode
// is passed, and a 0666 file comes down to 0600 when kPrivateFileMode is.
TEST_F(AtomicFileTest, ReplacedFileKeepsItsModeNeverWiderThanAsked) {
  const fs::path target = dir_ / "config.yaml";
  write(target, "old");
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(write_file_atomic(target, "new"));
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);

  const fs::path preferences = dir_ / "preferences.yaml";
  // Under the 022 umask this creates the file as 0644. The chmod that follows is not subject to
  // the umask, so the file really starts out as 0666.
  write(preferences, "old");
  ::chmod(preferences.c_str(), 0666);
  ASSERT_TRUE(write_file_atomic(preferences, "mode: on\n", kPrivateFileMode));
  EXPECT_EQ(mode_of(preferences), 0600u);
}

// Names at the old fixed temporary path, a planted link among them, are never touched.
TEST_F(AtomicFileTest, LeavesStrayFilesAndLinksAtTemporaryLikeNamesAlone) {
  const fs::path target = dir_ / "state.json";
  // A folder with something in it can be neither unlinked nor replaced by a rename, so a writer
  // that used this name would fail.
  fs::create_directories(dir_ / "state.json.tmp" / "inner");
  write(dir_ / "victim", "keep");
  // Writing through this link would turn the victim's "keep" into "{}", which the read of the
  // victim below would catch.
  fs::create_symlink(dir_ / "victim", dir_ / ".state.json.tmp");

  ASSERT_TRUE(write_file_atomic(target, "{}"));
  EXPECT_EQ(read(target), "{}");
  EXPECT_EQ(read(dir_ / "victim"), "keep");
  EXPECT_TRUE(fs::is_directory(dir_ / "state.json.tmp" / "inner"));
  // The extra parentheses stop the macro from splitting the braced list at its commas.
  EXPECT_EQ(names(), (std::vector<std::string>{".state.json.tmp", "state.json", "state.json.tmp", "victim"}));
}

// The accepted shape is a dot, a target name of at least one character, a dot, sixteen lowercase
// hex digits and ".tmp". The target name may hold dots itself, as in "task.md".
TEST(AtomicWriteTemporary, TellsTheWritersTemporaryNamesApart) {
  const std::pair<const char*, bool> cases[] = {
      {".task.md.0123456789abcdef.tmp", true},
      {".x.ffffffffffffffff.tmp", true},
      {"task.md.0123456789abcdef.tmp", false},   // not hidden
      {".task.md.0123456789abcdef", false},      // no suffix
      {".task.md.0123456789ABCDEF.tmp", false},  // not our digits
      {".task.md.0123456789abcde.tmp", false},   // one digit short
      {"..0123456789abcdef.tmp", false},         // no target name
      {"task.md.tmp", false},
      {".state.json.tmp", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_atomic_write_temporary(name), expected) << name;
}

TEST_F(AtomicFileTest, FailuresNameTheStepAndLeaveTheTargetAlone) {
  struct Case {
    const char* label;
    fs::path target;
    std::string expected;
  };
  // A folder with something inside cannot be replaced by a file, not even by root.
  fs::create_directories(dir_ / "taken" / "inner");
  // The verb tells how far the write got: "rename" means the temporary file was already written,
  // "write" that it failed earlier. Messages carry the bare file name, except for the path ending
  // in "..", which is quoted whole and has no system error to report.
  const Case cases[] = {
      {"rename over a folder", dir_ / "taken", "Failed to atomically rename taken: Is a directory (os error 21)"},
      {"missing folder", dir_ / "absent" / "x.json", "Failed to write x.json: No such file or directory (os error 2)"},
      {"no file name", dir_ / "taken" / "..",
       "Failed to write " + (dir_ / "taken" / "..").string() + ": the path names no file"},
  };
  for (const auto& c : cases) {
    const auto written = write_file_atomic(c.target, "new");
    ASSERT_FALSE(written) << c.label;
    EXPECT_EQ(written.error(), c.expected) << c.label;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));
  // In the rename case a temporary file did exist beside the target, so this also shows that it
  // was removed.
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});
}

// A write that fails half way (here: the file size limit) removes the partial temporary file.
TEST_F(AtomicFileTest, FailedWriteRemovesThePartialTemporaryFile) {
  const fs::path target = dir_ / "entries.jsonl";
  write(target, "old");
  // The lambda limits the life of the size limit to the write itself. 10000 bytes against a limit
  // of 4096 make the write stop part way.
  const auto written = [&] {
    const support::FileSizeLimit limit(4096);
    return write_file_atomic(target, std::string(10000, 'x'));
  }();

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Failed to write entries.jsonl: File too large (os error 27)");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"entries.jsonl"});
}

// Overlapping writers of one file: every write succeeds and every read sees one
// writer's whole text, never a torn or spliced one.
TEST_F(AtomicFileTest, OverlappingWritersOfOneFileNeverTearIt) {
  const fs::path target = dir_ / "task.md";
  constexpr int kThreads = 4, kWrites = 300;
  // Each writer has its own letter and its own length, for example 22000 times 'c' for writer 2,
  // so both a mixture and a cut text can be recognised.
  auto text_of = [](int writer) { return std::string(20000 + writer * 1000, static_cast<char>('a' + writer)); };
  // The file has to exist before the reader starts, since read returns an empty string for a
  // missing file and that would count as torn.
  ASSERT_TRUE(write_file_atomic(target, text_of(0)));
  std::atomic<int> failed{0}, torn{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = read(target);
      // The emptiness test comes first because seen[0] is used after it. The first letter gives
      // the writer back: 'c' - 'a' is 2, so the text must equal text_of(2), length included.
      const bool whole =
          !seen.empty() && seen.find_first_not_of(seen[0]) == std::string::npos && seen == text_of(seen[0] - 'a');
      if (!whole) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        if (!write_file_atomic(target, text_of(t))) ++failed;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Set only once all writers have been joined, so the reader overlaps their whole run.
  done = true;
  reader.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"task.md"});
}

// A secret gets a new file of its own: a name no one could guess and plant
// first, mode 0600 whatever the umask allows, and the whole text.
TEST_F(AtomicFileTest, CreatesPrivateFilesUnderFreshRandomNames) {
  const auto first = create_private_file(dir_, "mcp-", ".json", "{\"token\":\"a\"}");
  const auto second = create_private_file(dir_, "mcp-", ".json", "{\"token\":\"b\"}");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();

  EXPECT_NE(*first, *second);
  for (const auto& file : {*first, *second}) {
    EXPECT_EQ(file.parent_path(), dir_);
    const std::string name = file.filename().string();
    // Four characters of prefix, sixteen hex digits and five of suffix. The check is fatal because
    // substr(4, 16) below throws on a name shorter than four characters.
    ASSERT_EQ(name.size(), 4u + 16u + 5u) << name;
    EXPECT_TRUE(name.starts_with("mcp-") && name.ends_with(".json")) << name;
    EXPECT_EQ(name.substr(4, 16).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    EXPECT_EQ(mode_of(file), 0600u) << name;
  }
  EXPECT_EQ(read(*first), "{\"token\":\"a\"}");
  EXPECT_EQ(read(*second), "{\"token\":\"b\"}");
  EXPECT_EQ(names().size(), 2u);
}

TEST_F(AtomicFileTest, PrivateFileFailuresLeaveNothingBehind) {
  const auto missing = create_private_file(dir_ / "absent", "mcp-", ".json", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to create a private file in " + (dir_ / "absent").string() +
                                 ": No such file or directory (os error 2)");

  // With this prefix the joined path would lead out of dir_ into its parent. The name is refused
  // with a fixed text and no system error.
  const auto slashed = create_private_file(dir_, "../mcp-", ".json", "x");
  ASSERT_FALSE(slashed);
  EXPECT_EQ(slashed.error(), "Failed to create a private file in " + dir_.string() + ": the name holds a '/'");

  const auto too_long = [&] {
    const support::FileSizeLimit limit(4096);
    return create_private_file(dir_, "mcp-", ".json", std::string(10000, 'x'));
  }();
  ASSERT_FALSE(too_long);
  // The message says "write" where the missing folder gave "create": here the file already existed
  // when the limit was hit, so the empty listing below proves its removal.
  EXPECT_EQ(too_long.error(), "Failed to write a private file in " + dir_.string() + ": File too large (os error 27)");
  EXPECT_TRUE(names().empty());
}

TEST_F(AtomicFileTest, AppendLineAddsWholeLines) {
  const fs::path log = dir_ / "violations.log";
  // The mode counts when the log is created. The later calls pass none and the file is still 0600
  // at the end.
  ASSERT_TRUE(append_line(log, "first", kPrivateFileMode));
  // An empty line adds just its newline, hence the two newlines in a row in the expected text.
  ASSERT_TRUE(append_line(log, ""));
  ASSERT_TRUE(append_line(log, "third"));
  EXPECT_EQ(read(log), "first\n\nthird\n");
  EXPECT_EQ(mode_of(log), 0600u);

  fs::create_directories(dir_ / "folder" / "inner");
  const auto appended = append_line(dir_ / "folder", "x");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "Failed to open folder: Is a directory (os error 21)");
}

// A log committed as a link, or something that is no file, never takes the line:
// the link's target stays as it was and a pipe without a reader does not block.
TEST_F(AtomicFileTest, AppendLineRefusesALinkAndWhatIsNoRegularFile) {
  write(dir_ / "victim", "kept\n");
  fs::create_symlink(dir_ / "victim", dir_ / "linked.log");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.log").c_str(), 0600), 0);
  // The link is refused rather than followed. Opening a pipe for writing without blocking fails
  // with error 6 while nobody reads it, where a blocking open would wait for a reader.
  const std::pair<const char*, const char*> cases[] = {
      {"linked.log", "Failed to open linked.log: Too many levels of symbolic links (os error 40)"},
      {"pipe.log", "Failed to open pipe.log: No such device or address (os error 6)"},
  };
  for (const auto& [name, error] : cases) {
    const auto appended = append_line(dir_ / name, "x");
    ASSERT_FALSE(appended) << name;
    EXPECT_EQ(appended.error(), error);
  }
  EXPECT_EQ(read(dir_ / "victim"), "kept\n");

  // A pipe with a reader opens, and is still refused as no regular file.
  const int reader = ::open((dir_ / "pipe.log").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Both calls have to run while the reader is open, or they would fail with the "no such device"
  // error above. The try_ form returns the failed step as a value, the other one only the finished
  // text.
  const auto to_pipe = try_append_line(dir_ / "pipe.log", "x");
  const auto to_pipe_text = append_line(dir_ / "pipe.log", "x");
  ::close(reader);
  ASSERT_FALSE(to_pipe);
  EXPECT_EQ(to_pipe.error().step, FileStep::not_regular_file);
  EXPECT_EQ(file_failure_cause(to_pipe.error()), "not a regular file");
  ASSERT_FALSE(to_pipe_text);
  EXPECT_EQ(to_pipe_text.error(), "Failed to open pipe.log: not a regular file");
}

TEST_F(AtomicFileTest, ConcurrentAppendsNeverInterleave) {
  const fs::path log = dir_ / "ledger.jsonl";
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      // A line of one repeated letter shows splicing either by a wrong length or by a second
      // letter.
      const std::string line = std::string(1000, static_cast<char>('a' + t));
      // A fatal assertion here returns only from the lambda and so ends just this thread. The
      // lines it did not write are then missing from the 1600 counted at the end.
      for (int i = 0; i < kLines; ++i) ASSERT_TRUE(append_line(log, line));
    });
  }
  for (auto& writer : writers) writer.join();

  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    ASSERT_EQ(line.size(), 1000u);
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "line " << count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace korvane
