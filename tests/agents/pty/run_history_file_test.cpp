// The kept output files: only the bound's tail of whatever a file holds is read
// back, a link, a FIFO or a strange name is never followed, a new session makes
// room among the newest files, the keeper writes at a bounded rate, and a task's
// deletion takes only its own sessions' files.
#include "agents/pty/run_history_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "agents/pty/run_history.h"
#include "agents/pty/run_history_keeper.h"
#include "agents/session_ledger/session_ledger.h"
#include "support/manual_clock.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::pty {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::read_text;
using support::write_text;

// Bytes 0..250 over and over, so an offset shows in what is read.
std::string numbered_bytes(std::size_t size, std::size_t from = 0) {
  std::string bytes(size, '\0');
  // The pattern repeats every 251 bytes, a prime, so a cut that is off by a block size still
  // shows: 4096 % 251 is 80, and every byte would differ. `from` lets a test build the expected
  // tail without slicing the whole: byte i here equals byte from + i of the full run.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((from + i) % 251);
  return bytes;
}

// Each test gets its own folder as the root. output() only names the path, so a test that puts
// files there by hand creates the folder first, while the keeper and write_kept_history need no
// such preparation.
class KeptHistory : public ::testing::Test {
 protected:
  fs::path output() const { return root() / ".korvane" / "sessions" / "output"; }
  const fs::path& root() const { return folder_.path(); }
  support::TempFolder folder_;
};

TEST_F(KeptHistory, ReadsBackOnlyTheBoundsTailOfWhatTheFileHolds) {
  struct Case {
    const char* name;
    std::string on_disk;
    std::string read;
  };
  // The grown file loses its front: of 300000 bytes the first 300000 - kRunHistoryLimit are
  // skipped, so that difference is also the `from` of the expected bytes. This needs a bound below
  // 300000, or the subtraction would wrap. The torn case ends in two of the euro sign's three
  // bytes, which come back as they are, neither dropped nor repaired.
  const Case cases[] = {
      {"a short history whole", "hello\r\n", "hello\r\n"},
      {"exactly the bound", numbered_bytes(kRunHistoryLimit), numbered_bytes(kRunHistoryLimit)},
      {"a file grown past the bound keeps its newest bytes", numbered_bytes(300000),
       numbered_bytes(kRunHistoryLimit, 300000 - kRunHistoryLimit)},
      {"a torn file as far as it goes", "half a euro \xe2\x82", "half a euro \xe2\x82"},
      {"an empty file", "", ""},
  };
  fs::create_directories(output());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written by hand: what is read back is whatever someone left there.
    write_text(output() / "s1.log", c.on_disk);
    EXPECT_EQ(read_kept_history(root(), "s1"), c.read);
  }
  // A missing file reads the same as an empty one, so the result alone does not tell a caller
  // which it was.
  EXPECT_EQ(read_kept_history(root(), "never-written"), "");
}

TEST_F(KeptHistory, NoLinkFifoFolderOrStrangeNameIsEverRead) {
  fs::create_directories(output());
  // The target has text in it, so following the link would show as a non-empty read.
  write_text(root() / "secret", "not terminal output");
  fs::create_symlink(root() / "secret", output() / "linked.log");
  // Nothing ever writes to this FIFO: an ordinary blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((output() / "fifo.log").c_str(), 0600), 0);
  fs::create_directory(output() / "folder.log");
  for (const char* id : {"linked", "fifo", "folder"}) EXPECT_EQ(read_kept_history(root(), id), "") << id;

  write_text(root() / ".korvane" / "outside.log", "outside");
  // Ids with a separator, a leading dot or no characters get no path at all; reading then gives an
  // empty string and writing reports failure.
  for (const char* id : {"../outside", "../../secret", "a/b", ".hidden", ""}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(kept_history_path(root(), id));
    EXPECT_EQ(read_kept_history(root(), id), "");
    EXPECT_FALSE(write_kept_history(root(), id, "x", DiskFlush::skip));
  }
  EXPECT_EQ(read_text(root() / ".korvane" / "outside.log"), "outside");
  EXPECT_EQ(read_text(root() / "secret"), "not terminal output");

  // The folder itself a link: nothing is read or written through it.
  fs::remove_all(output());
  // s1.log behind the link is an ordinary file, so a check of the file alone would let it through;
  // the folder on the way has to be checked too.
  fs::create_directories(root() / "elsewhere");
  write_text(root() / "elsewhere" / "s1.log", "behind the link");
  fs::create_directory_symlink(root() / "elsewhere", output());
  EXPECT_EQ(read_kept_history(root(), "s1"), "");
  EXPECT_FALSE(write_kept_history(root(), "s2", "x", DiskFlush::skip));
  EXPECT_FALSE(fs::exists(root() / "elsewhere" / "s2.log"));
}

TEST_F(KeptHistory, ANewSessionMakesRoomByDroppingTheOldestFiles) {
  fs::create_directories(output());
  const auto now = fs::file_time_type::clock::now();
  // Written newest first, so the names' order is not the age's.
  for (std::size_t i = 0; i < kKeptHistoryFiles; ++i) {
    const fs::path file = output() / ("old" + std::to_string(i) + ".log");
    write_text(file, "old");
    // Ages are set by hand because files written in quick succession could share a time. old0
    // becomes one minute old and the highest number the oldest, so that one must go first.
    fs::last_write_time(file, now - std::chrono::minutes(i + 1));
  }
  write_text(output() / "notes.txt", "not a history");

  auto history = std::make_shared<RunHistory>();
  history->append("the new session");
  RunHistoryKeeper keeper(root(), "new", history, 3s);
  // The folder already holds kKeptHistoryFiles histories, so this first write brings one too many:
  // exactly one old file goes, and the count ends where it began. notes.txt is neither counted nor
  // dropped.
  keeper.output_appended();

  EXPECT_EQ(read_kept_history(root(), "new"), "the new session");
  EXPECT_FALSE(fs::exists(output() / ("old" + std::to_string(kKeptHistoryFiles - 1) + ".log")));
  EXPECT_TRUE(fs::exists(output() / ("old" + std::to_string(kKeptHistoryFiles - 2) + ".log")));
  EXPECT_TRUE(fs::exists(output() / "notes.txt"));
  std::size_t logs = 0;
  for (const auto& entry : fs::directory_iterator(output())) logs += entry.path().extension() == ".log";
  EXPECT_EQ(logs, kKeptHistoryFiles);
}

TEST_F(KeptHistory, TheKeeperWritesAtMostOnceAnIntervalAndWhollyAtTheEnd) {
  support::ManualClock clock;
  auto history = std::make_shared<RunHistory>();
  // Time for the keeper moves only through clock.advance, so the three-second interval is tested
  // without waiting.
  RunHistoryKeeper keeper(root(), "s1", history, 3s, clock.reader());
  const fs::path file = *kept_history_path(root(), "s1");

  history->append("one ");
  keeper.output_appended();
  EXPECT_EQ(read_text(file), "one ") << "the first output is kept at once";
  history->append("two ");
  // The first write was at 0 s. At 2 s the call writes nothing, but "two " stays in the history;
  // at 3 s the interval has passed and the whole history is written, so the skipped output is not
  // lost.
  clock.advance(2s);
  keeper.output_appended();
  EXPECT_EQ(read_text(file), "one ") << "no write before the interval has passed";
  history->append("three ");
  clock.advance(1s);
  keeper.output_appended();
  EXPECT_EQ(read_text(file), "one two three ");
  history->append("last");
  // The clock has not moved since the last write: the end of a session writes regardless of the
  // interval, or the last output would be missing from the file.
  keeper.session_ended();
  EXPECT_EQ(read_text(file), "one two three last");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& entry : fs::directory_iterator(output()))
    EXPECT_EQ(entry.path().filename(), "s1.log") << "no temporary file is left";
}

TEST_F(KeptHistory, ATasksRemovalTakesOnlyItsOwnSessionsFiles) {
  // An ASSERT in this lambda leaves only the lambda, not the test. The ledger rows are what tie a
  // session to its task, since the file names carry the session id alone.
  auto row = [&](std::string task, std::string session) {
    ASSERT_TRUE(
        session_ledger::append_ledger_row(root(), {.claude_session_uuid = "00000000-0000-4000-8000-000000000000",
                                                   .owner_kind = "stage",
                                                   .owner_id = std::move(task),
                                                   .stage = "review",
                                                   .spawned_at = "2026-01-01T00:00:00Z",
                                                   .pty_session_id = std::move(session)}));
  };
  row("task-a", "a1");
  row("task-b", "b1");
  row("task-a", "a2");
  // This id points outside the output folder, and the removal has to pass over it while still
  // taking a1 and a2.
  row("task-a", "../outside");
  for (const char* id : {"a1", "a2", "b1"}) ASSERT_TRUE(write_kept_history(root(), id, id, DiskFlush::skip));
  write_text(root() / ".korvane" / "outside.log", "not ours");

  remove_owner_kept_histories(root(), "task-a");
  EXPECT_EQ(read_kept_history(root(), "a1"), "");
  EXPECT_EQ(read_kept_history(root(), "a2"), "");
  EXPECT_EQ(read_kept_history(root(), "b1"), "b1");
  EXPECT_EQ(read_text(root() / ".korvane" / "outside.log"), "not ours");
}

}  // namespace
}  // namespace korvane::pty
