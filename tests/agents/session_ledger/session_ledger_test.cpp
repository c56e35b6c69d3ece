// The ledger file: appends create what is missing, loads skip damaged lines, the
// newest session of an owner is the last matching row, and a deleted task's rows
// are removed under the ledger's keyed lock with every other line kept as it was.
#include "agents/session_ledger/session_ledger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "store/state/keyed_file_lock.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::session_ledger {
namespace {

using records::SessionLedgerRow;

// The time stamp is fixed and the last field is built from the owner (owner "c1" gives "pty-c1"),
// so two calls with the same arguments make equal rows. The tests rely on this: they rebuild an
// expected row instead of keeping the one they appended.
SessionLedgerRow row(std::string uuid, std::string kind, std::string owner, std::string stage) {
  return {std::move(uuid), std::move(kind), std::move(owner), std::move(stage), "2024-05-01T10:00:00Z", "pty-" + owner};
}

TEST(LedgerOwnerKind, FollowsTheSessionKindExactly) {
  EXPECT_EQ(ledger_owner_kind("chat"), "chat");
  EXPECT_EQ(ledger_owner_kind("build"), "build");
  for (const char* stage : {"scope", "design", "architecture", "implementation", "review", "release"})
    EXPECT_EQ(ledger_owner_kind(stage), "stage") << stage;
  // "run" is answered with no kind at all; it does not drop into "utility" as other unlisted names
  // do.
  EXPECT_EQ(ledger_owner_kind("run"), std::nullopt);
  EXPECT_EQ(ledger_owner_kind("review-run"), "utility");
  EXPECT_EQ(ledger_owner_kind("backlog-groomer"), "utility");
  // The match is case-sensitive: "Design" is not the stage "design", so it ends up as "utility".
  EXPECT_EQ(ledger_owner_kind("Design"), "utility");
}

TEST(SessionLedger, WithoutAFolderLoadsEmptyAndTheFirstAppendCreatesIt) {
  support::TempFolder root;
  EXPECT_TRUE(load_session_ledger(root.path())->empty());
  // The outer result is a success holding an empty optional: a ledger that does not exist yet
  // means "no session", not an error.
  EXPECT_EQ(latest_ledger_session(root.path(), "chat", "c1", std::nullopt).value(), std::nullopt);

  ASSERT_TRUE(append_ledger_row(root.path(), row("u1", "chat", "c1", "chat")));
  const std::string text = support::read_text(session_ledger_path(root.path()));
  // The raw text is compared as well as the loaded rows, which pins the format on disk: one
  // serialized row, then a single newline.
  EXPECT_EQ(text, records::serialize_session_ledger_row(row("u1", "chat", "c1", "chat")) + "\n");
  EXPECT_EQ(load_session_ledger(root.path()).value(), (std::vector<SessionLedgerRow>{row("u1", "chat", "c1", "chat")}));
}

TEST(SessionLedger, DamagedBlankAndTornLinesCostOnlyThemselves) {
  support::TempFolder root;
  const auto first = row("u1", "stage", "t1", "review");
  const auto second = row("u2", "stage", "t1", "implementation");
  // Half of a valid row, written last and without a newline, as an append that was cut short would
  // leave it.
  const std::string torn = records::serialize_session_ledger_row(row("u3", "chat", "c", "chat"));
  // Windows line ends, a blank line, garbage, and a last line cut short.
  support::write_text(session_ledger_path(root.path()),
                      records::serialize_session_ledger_row(first) + "\r\n\r\n   \ngarbage\r\n" +
                          records::serialize_session_ledger_row(second) + "\n" + torn.substr(0, torn.size() / 2));
  // Both whole rows come back in file order. The first one ends in "\r\n", so a carriage return
  // before the newline must not count as damage.
  EXPECT_EQ(load_session_ledger(root.path()).value(), (std::vector<SessionLedgerRow>{first, second}));
}

TEST(SessionLedger, NewestSessionIsTheLastMatchingRow) {
  support::TempFolder root;
  // u1 and u3 share the chat c1, while u2 and u4 share the task t1 at different stages. Each
  // lookup below therefore has an older or a near match that it must pass over.
  for (const auto& r :
       {row("u1", "chat", "c1", "chat"), row("u2", "stage", "t1", "review"), row("u3", "chat", "c1", "chat"),
        row("u4", "stage", "t1", "implementation"), row("u5", "chat", "c2", "chat")})
    ASSERT_TRUE(append_ledger_row(root.path(), r));
  // Turns an empty answer into "none", so that a hit and a miss can both be compared as plain
  // strings.
  auto uuid_of = [&](std::string_view kind, std::string_view owner, std::optional<std::string_view> stage) {
    auto found = latest_ledger_session(root.path(), kind, owner, stage).value();
    return found ? found->claude_session_uuid : std::string("none");
  };
  EXPECT_EQ(uuid_of("chat", "c1", std::nullopt), "u3");
  EXPECT_EQ(uuid_of("stage", "t1", "review"), "u2");
  // Without a stage the last row of t1 wins whatever its stage, here u4; asking for "review" above
  // goes back to u2.
  EXPECT_EQ(uuid_of("stage", "t1", std::nullopt), "u4");
  EXPECT_EQ(uuid_of("stage", "t1", "design"), "none");
  // c1 has rows, but of kind "chat". Kind and owner must both match.
  EXPECT_EQ(uuid_of("build", "c1", std::nullopt), "none");
}

TEST(SessionLedger, AppendsFromManyThreadsNeverInterleave) {
  support::TempFolder root;
  constexpr int kThreads = 8;
  constexpr int kRows = 50;
  std::vector<std::thread> writers;
  // The thread number is captured by value because the loop changes t while earlier threads run.
  // The other captures may be references, since all writers are joined before the locals go away.
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      // The 300-character owner makes the rows long, so that a row written in several pieces has a
      // chance to mix with another thread's. The result of each append is dropped here; a failed
      // one shows up as a missing row in the counts below.
      for (int i = 0; i < kRows; ++i)
        (void)append_ledger_row(root.path(), row("u" + std::to_string(t) + "-" + std::to_string(i), "utility",
                                                 std::string(300, 'x'), "memory-consolidation"));
    });
  for (auto& writer : writers) writer.join();
  const std::string text = support::read_text(session_ledger_path(root.path()));
  // Loading skips damaged lines, so 8 * 50 = 400 loaded rows means that no append was lost or
  // garbled. The newline count below adds that there are no stray lines, which loading would have
  // passed over in silence.
  EXPECT_EQ(load_session_ledger(root.path())->size(), static_cast<std::size_t>(kThreads * kRows));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kRows);
}

std::string line_of(const SessionLedgerRow& r) { return records::serialize_session_ledger_row(r) + "\n"; }

// Whether the thread sleeps in the kernel (a lock wait): the state letter after
// the name in /proc/self/task/<tid>/stat.
bool thread_sleeps(pid_t tid) {
  // The name stands in parentheses and may itself contain spaces or a ")", so the search runs from
  // the end. In "42 (test) S 1" the last ")" is at index 8 and the state letter at 10. A thread
  // that is gone gives an empty text and the answer false.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

TEST(SessionLedger, ADeletedTasksRowsGoAndEveryOtherLineStaysAsItWas) {
  support::TempFolder root;
  // This row names t1, yet its torn half must survive the removal: a line that cannot be parsed
  // belongs to no task.
  const std::string torn = records::serialize_session_ledger_row(row("u9", "stage", "t1", "review"));
  // The lines that must come through byte for byte. The owner t10 shows that the id is compared
  // whole and not as a prefix; the garbage and the blank line show that unreadable lines are
  // copied and not dropped.
  const std::string others = line_of(row("u2", "stage", "t2", "review")) +
                             // A chat or a build is its own owner, whatever its id.
                             line_of(row("u3", "chat", "t1", "chat")) + line_of(row("u4", "build", "t1", "build")) +
                             line_of(row("u5", "stage", "t10", "design")) + "garbage\r\n\n";
  support::write_text(session_ledger_path(root.path()), line_of(row("u1", "stage", "t1", "scope")) + others +
                                                            line_of(row("u6", "utility", "t1", "review-run")) +
                                                            torn.substr(0, torn.size() / 2));
  // The two rows are u1 and u6: both stage and utility rows belong to the task that owns them.
  EXPECT_EQ(remove_task_ledger_rows(root.path(), "t1").value(), 2u);
  EXPECT_EQ(support::read_text(session_ledger_path(root.path())), others + torn.substr(0, torn.size() / 2));

  // Nothing of the task's left, or no ledger at all: the file is not written.
  struct stat before {};
  ASSERT_EQ(::stat(session_ledger_path(root.path()).c_str(), &before), 0);
  EXPECT_EQ(remove_task_ledger_rows(root.path(), "t1").value(), 0u);
  struct stat after {};
  ASSERT_EQ(::stat(session_ledger_path(root.path()).c_str(), &after), 0);
  // Putting a new file in the ledger's place would give it another inode number, so an equal one
  // shows that the ledger was not replaced when there was nothing to remove.
  EXPECT_EQ(after.st_ino, before.st_ino);
  support::TempFolder empty;
  EXPECT_EQ(remove_task_ledger_rows(empty.path(), "t1").value(), 0u);
  // A removal must not create the ledger's folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(empty.path() / ".korvane"));
}

// The removal and the append each wait for the ledger's keyed lock while another holds it,
// so a row appended by another thread or korvane during a removal is never lost.
TEST(SessionLedger, TheRemovalAndTheAppendWaitForTheLedgersKeyedLock) {
  support::TempFolder root;
  ASSERT_TRUE(append_ledger_row(root.path(), row("u1", "stage", "t1", "scope")));
  const auto ledger = session_ledger_path(root.path());
  // The thread stores its kernel id as its first step and the test polls it, hence the atomic.
  // Zero means that the thread has not got that far.
  struct Waiter {
    std::atomic<pid_t> tid{0};
    std::thread thread;
  };
  // A blocked call reports nothing, so the test polls the kernel's state for the thread until it
  // sleeps. The id is checked first, because with 0 there is no thread to look up.
  auto waiting = [](Waiter& waiter) {
    return support::eventually([&] { return waiter.tid != 0 && thread_sleeps(waiter.tid); });
  };
  // Each is written by one thread and read after that thread is joined, so neither needs a lock of
  // its own.
  Result<std::size_t> removed = std::size_t{0};
  Result<void> appended;
  Waiter removal, append;
  {
    // The lock is released at the end of this block, and the join comes after it. Joining inside
    // the block would hang: the thread waits for a lock that this one still holds.
    auto held = state::lock_guarded_path(ledger);
    ASSERT_TRUE(held) << held.error();
    removal.thread = std::thread([&] {
      removal.tid = static_cast<pid_t>(::syscall(SYS_gettid));
      removed = remove_task_ledger_rows(root.path(), "t1");
    });
    ASSERT_TRUE(waiting(removal));
    // Another writer's row, appended while the removal waits.
    ASSERT_TRUE(append_line(ledger, records::serialize_session_ledger_row(row("u2", "stage", "t2", "scope"))));
    // u1 is still there, so the removal has changed nothing while it waits.
    EXPECT_EQ(support::read_text(ledger),
              line_of(row("u1", "stage", "t1", "scope")) + line_of(row("u2", "stage", "t2", "scope")));
  }
  removal.thread.join();
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 1u);
  // u2 was added after the removal had begun. It survives only if the removal reads the file once
  // it has the lock, and not before.
  EXPECT_EQ(support::read_text(ledger), line_of(row("u2", "stage", "t2", "scope")));
  {
    auto held = state::lock_guarded_path(ledger);
    ASSERT_TRUE(held) << held.error();
    append.thread = std::thread([&] {
      append.tid = static_cast<pid_t>(::syscall(SYS_gettid));
      appended = append_ledger_row(root.path(), row("u3", "stage", "t3", "scope"));
    });
    ASSERT_TRUE(waiting(append));
    // u3 is not in the file yet: the append waits before it writes.
    EXPECT_EQ(support::read_text(ledger), line_of(row("u2", "stage", "t2", "scope")));
  }
  append.thread.join();
  ASSERT_TRUE(appended) << appended.error();
  EXPECT_EQ(support::read_text(ledger),
            line_of(row("u2", "stage", "t2", "scope")) + line_of(row("u3", "stage", "t3", "scope")));
}

TEST(SessionLedger, AFolderInTheWayFailsTheAppend) {
  support::TempFolder root;
  // A plain file takes the name that the ledger's folder needs, so the folder cannot be created.
  support::write_text(root.path() / ".korvane" / "sessions", "a file, not a folder");
  auto appended = append_ledger_row(root.path(), row("u1", "chat", "c1", "chat"));
  ASSERT_FALSE(appended);
  EXPECT_TRUE(appended.error().starts_with("Failed to create .korvane/sessions dir: ")) << appended.error();
}

}  // namespace
}  // namespace korvane::session_ledger
