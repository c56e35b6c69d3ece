// The ledger file: appends create what is missing, loads skip damaged lines, and
// the newest session of an owner is the last matching row.
#include "agents/session_ledger/session_ledger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::session_ledger {
namespace {

using records::SessionLedgerRow;

SessionLedgerRow row(std::string uuid, std::string kind, std::string owner, std::string stage) {
  return {std::move(uuid), std::move(kind), std::move(owner), std::move(stage), "2024-05-01T10:00:00Z", "pty-" + owner};
}

TEST(LedgerOwnerKind, FollowsTheSessionKindExactly) {
  EXPECT_EQ(ledger_owner_kind("chat"), "chat");
  EXPECT_EQ(ledger_owner_kind("build"), "build");
  for (const char* stage : {"scope", "design", "architecture", "implementation", "review", "release"})
    EXPECT_EQ(ledger_owner_kind(stage), "stage") << stage;
  EXPECT_EQ(ledger_owner_kind("run"), std::nullopt);
  EXPECT_EQ(ledger_owner_kind("review-run"), "utility");
  EXPECT_EQ(ledger_owner_kind("backlog-groomer"), "utility");
  EXPECT_EQ(ledger_owner_kind("Design"), "utility");
}

TEST(SessionLedger, WithoutAFolderLoadsEmptyAndTheFirstAppendCreatesIt) {
  support::TempFolder root;
  EXPECT_TRUE(load_session_ledger(root.path())->empty());
  EXPECT_EQ(latest_ledger_session(root.path(), "chat", "c1", std::nullopt).value(), std::nullopt);

  ASSERT_TRUE(append_ledger_row(root.path(), row("u1", "chat", "c1", "chat")));
  const std::string text = support::read_text(session_ledger_path(root.path()));
  EXPECT_EQ(text, records::serialize_session_ledger_row(row("u1", "chat", "c1", "chat")) + "\n");
  EXPECT_EQ(load_session_ledger(root.path()).value(), (std::vector<SessionLedgerRow>{row("u1", "chat", "c1", "chat")}));
}

TEST(SessionLedger, DamagedBlankAndTornLinesCostOnlyThemselves) {
  support::TempFolder root;
  const auto first = row("u1", "stage", "t1", "review");
  const auto second = row("u2", "stage", "t1", "implementation");
  const std::string torn = records::serialize_session_ledger_row(row("u3", "chat", "c", "chat"));
  // Windows line ends, a blank line, garbage, and a last line cut short.
  support::write_text(session_ledger_path(root.path()),
                      records::serialize_session_ledger_row(first) + "\r\n\r\n   \ngarbage\r\n" +
                          records::serialize_session_ledger_row(second) + "\n" + torn.substr(0, torn.size() / 2));
  EXPECT_EQ(load_session_ledger(root.path()).value(), (std::vector<SessionLedgerRow>{first, second}));
}

TEST(SessionLedger, NewestSessionIsTheLastMatchingRow) {
  support::TempFolder root;
  for (const auto& r :
       {row("u1", "chat", "c1", "chat"), row("u2", "stage", "t1", "review"), row("u3", "chat", "c1", "chat"),
        row("u4", "stage", "t1", "implementation"), row("u5", "chat", "c2", "chat")})
    ASSERT_TRUE(append_ledger_row(root.path(), r));
  auto uuid_of = [&](std::string_view kind, std::string_view owner, std::optional<std::string_view> stage) {
    auto found = latest_ledger_session(root.path(), kind, owner, stage).value();
    return found ? found->claude_session_uuid : std::string("none");
  };
  EXPECT_EQ(uuid_of("chat", "c1", std::nullopt), "u3");
  EXPECT_EQ(uuid_of("stage", "t1", "review"), "u2");
  EXPECT_EQ(uuid_of("stage", "t1", std::nullopt), "u4");
  EXPECT_EQ(uuid_of("stage", "t1", "design"), "none");
  EXPECT_EQ(uuid_of("build", "c1", std::nullopt), "none");
}

TEST(SessionLedger, AppendsFromManyThreadsNeverInterleave) {
  support::TempFolder root;
  constexpr int kThreads = 8;
  constexpr int kRows = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kRows; ++i)
        (void)append_ledger_row(root.path(), row("u" + std::to_string(t) + "-" + std::to_string(i), "utility",
                                                 std::string(300, 'x'), "memory-consolidation"));
    });
  for (auto& writer : writers) writer.join();
  const std::string text = support::read_text(session_ledger_path(root.path()));
  EXPECT_EQ(load_session_ledger(root.path())->size(), static_cast<std::size_t>(kThreads * kRows));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kRows);
}

TEST(SessionLedger, AFolderInTheWayFailsTheAppend) {
  support::TempFolder root;
  support::write_text(root.path() / ".korvane" / "sessions", "a file, not a folder");
  auto appended = append_ledger_row(root.path(), row("u1", "chat", "c1", "chat"));
  ASSERT_FALSE(appended);
  EXPECT_TRUE(appended.error().starts_with("Failed to create .korvane/sessions dir: ")) << appended.error();
}

}  // namespace
}  // namespace korvane::session_ledger
