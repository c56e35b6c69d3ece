// The process-wide values: set-once cells, the device-id file and its cached id.
#include "platform/process_values/process_values.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/process_values/device_id.h"
#include "base/logging/log_capture.h"
#include "base/logging/set_once_cell.h"
#include "support/text_files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

using support::read_text;
using support::write_text;

// Checks the set-once cell, the device-id file and the id cached for the process. This fixture
// gives each test an empty folder named after process and test, and the DeviceId and LocalDeviceId
// suites are both aliases of it. load_or_create_device_id gets its folder as an argument, while
// local_device_id finds it through HOME, so that test has to set HOME before the first call. Tests
// that check log events install a capturing pipeline before they load the id.
class TempDir : public testing::Test {
 protected:
  TempDir() {
    root_ = fs::temp_directory_path() / ("korvane-values-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left a folder behind.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~TempDir() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST(SetOnceCell, FirstOfManyConcurrentSetsWins) {
  SetOnceCell<int> cell;
  std::atomic<int> stored{0};
  std::vector<std::thread> threads;
  for (int i = 1; i <= 8; ++i) {
    // Each thread needs its own copy of i, which the loop goes on changing. The references stay
    // valid because all threads are joined before the test returns.
    threads.emplace_back([&, i] {
      if (cell.set(i)) stored.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(stored.load(), 1);
  ASSERT_TRUE(cell.get());
  // No thread stores 99, so finding it afterwards would mean that a late set replaced the value.
  EXPECT_FALSE(cell.set(99));
  EXPECT_NE(*cell.get(), 99);
}

bool looks_like_ulid(const std::string& id) {
  return id.size() == 26 && id.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ") == std::string::npos;
}

using DeviceId = TempDir;

TEST_F(DeviceId, CreatedOncePrivatelyAndReadBack) {
  fs::path folder = root_ / "not-yet" / ".korvane";
  // Under this mask the usual modes 0777 and 0666 would become 0755 and 0644, so 0700 and 0600
  // below show that private modes were asked for. The mask is process-wide and is put back right
  // after the call.
  const mode_t old_umask = ::umask(022);
  auto first = load_or_create_device_id(folder);
  ::umask(old_umask);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(looks_like_ulid(*first)) << *first;
  EXPECT_EQ(read_text(folder / "device-id"), *first);
  struct stat status {};
  ASSERT_EQ(::stat((folder / "device-id").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  auto second = load_or_create_device_id(folder);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
}

TEST_F(DeviceId, ValidIdsAreKeptAsWritten) {
  // The second id has lower case and the letters i, l and o, which no ULID has. So 26 ASCII
  // letters or digits are enough to be kept; surrounding white space is trimmed from the result
  // but stays in the file.
  const std::pair<std::string, std::string> cases[] = {
      {"01ARZ3NDEKTSV4RRFFQ69G5FAV\n", "01ARZ3NDEKTSV4RRFFQ69G5FAV"},
      {" \t0123456789abcdefghijklmnop \r\n", "0123456789abcdefghijklmnop"},
  };
  for (const auto& [content, id] : cases) {
    write_text(root_ / "device-id", content);
    auto got = load_or_create_device_id(root_);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, id);
    EXPECT_EQ(read_text(root_ / "device-id"), content) << "file must not be rewritten";
  }
}

TEST_F(DeviceId, CorruptIdsAreReplaced) {
  const std::string cases[] = {
      "",
      "   \n",
      "01ARZ3NDEKTSV4RRFFQ69G5FA",         // 25
      "01ARZ3NDEKTSV4RRFFQ69G5FAVX",       // 27
      "01ARZ3NDEKTSV4RR-FQ69G5FAV",        // hyphen
      "01ARZ3NDEKTSV4RRFFQ69G5F\xC3\xA9",  // 26 bytes, not ASCII
      "\xff\xfe",
  };
  // The case with the accented letter has 24 ASCII characters and one two-byte letter. Its byte
  // length of 26 is right, so only the character check can refuse it.
  for (const auto& content : cases) {
    // A new capture for each case, so the single event expected below comes from this content.
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scope(pipeline);
    write_text(root_ / "device-id", content);
    auto got = load_or_create_device_id(root_);
    ASSERT_TRUE(got) << testing::PrintToString(content);
    EXPECT_TRUE(looks_like_ulid(*got));
    EXPECT_EQ(read_text(root_ / "device-id"), *got);
    auto events = capture->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "Corrupted device-id file, regenerating");
    EXPECT_EQ(events[0].target, "korvane_lib::telemetry");
  }
}

TEST_F(DeviceId, FailsWhenTheFileCanBeNeitherReadNorWritten) {
  // A folder where the file should be: it cannot be read as text nor replaced.
  fs::create_directories(root_ / "device-id");
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scope(pipeline);
  auto got = load_or_create_device_id(root_);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("device-id"), std::string::npos) << got.error();
  auto events = capture->events();
  // The failed read is only a warning and leads to a new id; the failed write is then logged and
  // returned as the error.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "Failed to read device-id, regenerating");
  EXPECT_EQ(events[1].message, "Failed to write device-id");
  EXPECT_TRUE(events[1].field("error"));

  // And a folder that is a file cannot hold one at all.
  write_text(root_ / "plain-file", "x");
  EXPECT_FALSE(load_or_create_device_id(root_ / "plain-file"));
}

using LocalDeviceId = TempDir;

TEST_F(LocalDeviceId, ComputedOnFirstReadThenKept) {
  static bool computed_before = false;
  // The id is cached for the whole process, so a repeated run could not see it computed again.
  if (std::exchange(computed_before, true)) GTEST_SKIP() << "computed earlier in this process";
  const char* old_home = std::getenv("HOME");
  // Copied because setenv may invalidate the text getenv returned. Later old_home is only tested
  // for null.
  std::string saved = old_home ? old_home : "";
  ::setenv("HOME", root_.c_str(), 1);

  auto id = local_device_id();
  ASSERT_TRUE(id);
  fs::path file = root_ / ".korvane" / "device-id";
  EXPECT_EQ(read_text(file), *id);

  // With the file gone, an equal id can only come from memory; computing it again would also bring
  // the file back.
  fs::remove(file);
  EXPECT_EQ(local_device_id(), id);
  EXPECT_FALSE(fs::exists(file)) << "the id is not computed again";

  if (old_home)
    ::setenv("HOME", saved.c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
}  // namespace korvane
