// Atomic rewrites and log appends on real files in a temporary folder.
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-atomic-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(dir_);
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path dir_;
  mode_t old_umask_ = 022;
};

TEST_F(AtomicFileTest, CreatesAndReplacesLeavingNoTemporaryFile) {
  const fs::path target = dir_ / "state.json";
  ASSERT_TRUE(write_file_atomic(target, "{\n  \"a\": 1\n}"));
  EXPECT_EQ(read(target), "{\n  \"a\": 1\n}");
  EXPECT_EQ(mode_of(target), 0644u);

  ASSERT_TRUE(write_file_atomic(target, "short"));
  EXPECT_EQ(read(target), "short");
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});

  ASSERT_TRUE(write_file_atomic(target, ""));
  EXPECT_EQ(read(target), "");
}

TEST_F(AtomicFileTest, StaleTemporaryIsReplacedAndNarrowedToPrivateMode) {
  const fs::path target = dir_ / "preferences.yaml";
  write(dir_ / "preferences.yaml.tmp", "left over from a crash, and longer than the new text");
  ::chmod((dir_ / "preferences.yaml.tmp").c_str(), 0666);

  ASSERT_TRUE(write_file_atomic(target, "mode: on\n", kPrivateFileMode));
  EXPECT_EQ(read(target), "mode: on\n");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"preferences.yaml"});
}

TEST_F(AtomicFileTest, FailuresNameTheStepAndLeaveTheTargetAlone) {
  struct Case {
    const char* label;
    fs::path target;
    std::string expected;
  };
  // A folder with something inside cannot be replaced by a file, not even by root.
  fs::create_directories(dir_ / "taken" / "inner");
  fs::create_directories(dir_ / "blocked.json.tmp" / "inner");
  write(dir_ / "blocked.json", "old");
  const Case cases[] = {
      {"rename over a folder", dir_ / "taken", "Failed to atomically rename taken: Is a directory (os error 21)"},
      {"temporary path is a folder", dir_ / "blocked.json",
       "Failed to write blocked.json: Is a directory (os error 21)"},
      {"missing folder", dir_ / "absent" / "x.json", "Failed to write x.json: No such file or directory (os error 2)"},
      {"no file name", dir_ / "taken" / "..", "Failed to write " + (dir_ / "taken" / "..").string() +
                                                   ": the path names no file"},
  };
  for (const auto& c : cases) {
    const auto written = write_file_atomic(c.target, "new");
    ASSERT_FALSE(written) << c.label;
    EXPECT_EQ(written.error(), c.expected) << c.label;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));
  EXPECT_FALSE(fs::exists(dir_ / "taken.tmp"));
  EXPECT_EQ(read(dir_ / "blocked.json"), "old");
  EXPECT_TRUE(fs::is_directory(dir_ / "blocked.json.tmp" / "inner"));
  EXPECT_EQ(names(), (std::vector<std::string>{"blocked.json", "blocked.json.tmp", "taken"}));
}

// A write that fails half way (here: the file size limit) removes the partial temporary file.
TEST_F(AtomicFileTest, FailedWriteRemovesThePartialTemporaryFile) {
  const fs::path target = dir_ / "entries.jsonl";
  write(target, "old");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto written = write_file_atomic(target, std::string(10000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Failed to write entries.jsonl: File too large (os error 27)");
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"entries.jsonl"});
}

TEST_F(AtomicFileTest, AppendLineAddsWholeLines) {
  const fs::path log = dir_ / "violations.log";
  ASSERT_TRUE(append_line(log, "first", kPrivateFileMode));
  ASSERT_TRUE(append_line(log, ""));
  ASSERT_TRUE(append_line(log, "third"));
  EXPECT_EQ(read(log), "first\n\nthird\n");
  EXPECT_EQ(mode_of(log), 0600u);

  fs::create_directories(dir_ / "folder" / "inner");
  const auto appended = append_line(dir_ / "folder", "x");
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "Failed to open folder: Is a directory (os error 21)");
}

TEST_F(AtomicFileTest, ConcurrentAppendsNeverInterleave) {
  const fs::path log = dir_ / "ledger.jsonl";
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      const std::string line = std::string(1000, static_cast<char>('a' + t));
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
