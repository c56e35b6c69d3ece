// Each store under .korvane with its folder, or its file, committed as a
// symbolic link to somewhere outside the project: the write is refused with a
// clear error and writes nothing there, the read passes it over with a warning.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "pipeline/backlog/backlog_candidates.h"
#include "pipeline/backlog/backlog_store.h"
#include "pipeline/chats/build_store.h"
#include "pipeline/chats/chat_store.h"
#include "base/logging/log_capture.h"
#include "store/memory/memory_feedback.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_usage_log.h"
#include "git/presence/presence_files.h"
#include "reviews/store/finding_ledger.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"
#include "agents/session_ledger/session_ledger.h"
#include "store/state/state.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "without_value.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// One test takes each row of kStores through the same cycle: fill seeds a fresh project and makes
// the store's first write, the row's path moves outside with a link in its place, then write and
// read run again. The small functions before the table adapt the stores' differing calls to the
// two signatures in StoreCase, a write that returns Result<void> and a read that returns a count.
// The second write must fail naming the link, the read must count nothing and warn, and the files
// outside must stay as they were.
constexpr const char* kNow = "2026-02-01T00:00:00Z";

struct Project {
  fs::path root;
  // Held by reference: one state serves all rows, while root changes with each.
  state::AppState& state;
  fs::path korvane() const { return root / ".korvane"; }
};

struct StoreCase {
  const char* linked;  // below .korvane: the folder or file that becomes a link
  std::function<Result<void>(const Project&)> write;
  // Null in the vote rows, so it must be tested before the call.
  std::function<std::size_t(const Project&)> read;  // what a read finds; none when no read goes there
};

// A failed load and an empty store both give 0, which is why the test also looks for the warning.
std::size_t count_or_none(const auto& loaded) { return loaded ? loaded->size() : 0; }

Result<void> append_session(const Project& p) {
  return session_ledger::append_ledger_row(p.root, {"uuid-1", "chat", "c1", "chat", kNow, "pty-1"});
}
std::size_t sessions(const Project& p) { return count_or_none(session_ledger::load_session_ledger(p.root)); }

Result<void> write_presence(const Project& p) {
  return presence::write_presence_file(p.korvane() / "sessions", "s1",
                                       {.session_id = "s1", .last_heartbeat = std::chrono::system_clock::now()});
}
std::size_t presences(const Project& p) { return presence::read_presence_dir(p.korvane() / "sessions").size(); }

Result<void> record_usage(const Project& p) {
  return memory::record_reads(p.state, p.root, {{"e1", "t1", "scope", kNow}});
}
std::size_t usage(const Project& p) { return count_or_none(memory::read_usage_records(p.root)); }
// With the whole memory folder linked, both files lie behind the link; the sum is 0 only if
// neither was read.
std::size_t usage_and_entries(const Project& p) {
  return usage(p) + count_or_none(memory::load_memory_entries(p.root));
}
Result<void> vote(const Project& p) {
  return memory::record_memory_feedback(p.root, {{"e1", "t1", "scope", "helpful", kNow}});
}

Result<void> report_finding(const Project& p) {
  reviews::FindingReport report{.review_id = "r1", .lens = "security", .assertion = "a flaw", .rationale = "why"};
  report.locator.file = "src/a.cpp";
  report.locator.line = 1;
  return testing::without_value(reviews::record_finding(p.root, report));
}
std::size_t findings(const Project& p) { return count_or_none(reviews::load_findings(p.root)); }
Result<void> store_report(const Project& p) {
  return testing::without_value(
      reviews::store_review_report(p.root, "r1", "opener", records::ReviewReportSource::agent));
}
std::size_t runs(const Project& p) { return count_or_none(reviews::load_reviews(p.root)); }

Result<void> create_chat(const Project& p) {
  return chats::create_chat(p.state, p.root, {.chat_id = "c1", .title = "t", .created_at = kNow});
}
// Needs the chat c1 that fill creates, since it changes an existing file rather than adding one.
Result<void> retitle_chat(const Project& p) { return chats::update_chat_title(p.state, p.root, "c1", "new", true); }
std::size_t chat_list(const Project& p) { return count_or_none(chats::list_chats(p.root)); }
Result<void> create_build(const Project& p) {
  return chats::create_build(p.state, p.root, {.build_id = "b1", .title = "t", .created_at = kNow});
}
std::size_t build_list(const Project& p) { return count_or_none(chats::list_builds(p.root)); }

backlog::BacklogItem item() {
  return {.id = "bli-item-1",
          .raw_text = "text",
          .title = "item",
          .type = "task",
          .grooming_status = "pending",
          .created_at = kNow};
}
// The folder error is dropped, so the outcome reported is that of store_backlog_item alone.
Result<void> store_item(const Project& p) {
  std::error_code error;
  fs::create_directories(p.korvane() / "backlog", error);
  return backlog::store_backlog_item(p.korvane() / "backlog", item());
}
Result<void> update_item(const Project& p) {
  return testing::without_value(backlog::update_backlog_item(p.korvane() / "backlog", "bli-item-1",
                                                             [](backlog::BacklogItem& i) { i.title = "new"; }));
}
std::size_t items(const Project& p) { return backlog::list_backlog_items(p.korvane() / "backlog").size(); }

// The path in linked must exist once fill is done, or the rename in the test throws; each write
// therefore has to leave its row's path behind. Folder and file rows differ in what the link
// covers: "chats" hides the whole folder, "chats/c1.json" a single file in a real folder.
const StoreCase kStores[] = {
    {"sessions", append_session, sessions},
    {"sessions/ledger.jsonl", append_session, sessions},
    {"sessions", write_presence, presences},
    {"memory", record_usage, usage_and_entries},
    {"memory/usage.log.jsonl", record_usage, usage},
    {"memory/feedback.log.jsonl", vote, nullptr},
    {"memory/project.json", vote, nullptr},
    {"reviews", report_finding, findings},
    {"reviews/findings.jsonl", report_finding, findings},
    {"reviews/reviews.jsonl", store_report, runs},
    {"chats", create_chat, chat_list},
    {"chats/c1.json", retitle_chat, chat_list},
    {"builds", create_build, build_list},
    {"backlog", store_item, items},
    {"backlog/bli-item-1.md", update_item, items},
};

// Every file below `folder` with its content.
std::map<fs::path, std::string> tree_of(const fs::path& folder) {
  // Keyed by path, so two snapshots compare equal whatever order the iterator visits the files in.
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// What a project holds before its store is linked: an entry and a run for the
// feedback and the report to name, then the store's own first write.
void fill(const Project& p, const StoreCase& store) {
  fs::create_directories(p.korvane() / "memory");
  std::ofstream(p.korvane() / "memory" / "entries.jsonl") << R"({"id":"e1","summary":"s"})"
                                                          << "\n";
  records::Review run;
  run.id = "r1";
  run.created_at = kNow;
  ASSERT_TRUE(reviews::save_reviews(p.root, {run}));
  ASSERT_TRUE(create_chat(p));
  ASSERT_TRUE(store_item(p));
  // For the "chats" and "backlog" rows this repeats a create made just above with the same id. It
  // has to succeed, which shows that a repeated id is not what makes the later write fail.
  auto written = store.write(p);
  ASSERT_TRUE(written) << store.linked << ": " << written.error();
}

TEST(StoreLinks, AStoreReachedThroughALinkIsNeverWrittenOrReadThrough) {
  support::TempFolder home;
  const support::ScopedEnv home_env("HOME", home.path().string());  // the per-user lock folder
  auto state = state::AppState::create();
  for (const auto& store : kStores) {
    // The row number tells apart rows with the same path, such as rows 0 and 2, both "sessions".
    SCOPED_TRACE(std::string(store.linked) + ", row " + std::to_string(&store - kStores));
    support::TempFolder project, outside;
    const Project p{project.path(), *state};
    fill(p, store);
    // A failed ASSERT inside fill returns only from fill, so the test has to stop itself here.
    if (::testing::Test::HasFatalFailure()) return;

    // The store's folder or file moves outside and a link takes its place, as a commit would leave it.
    const fs::path in_project = p.korvane() / store.linked;
    // Only the last part is kept: "sessions/ledger.jsonl" becomes ledger.jsonl directly in
    // outside, so no parent folder is needed there.
    const fs::path target = outside.path() / fs::path(store.linked).filename();
    // The move must come first to free the name for the link. A rename cannot cross file systems,
    // so both temporary folders must be on the same one.
    fs::rename(in_project, target);
    fs::create_symlink(target, in_project);
    // Taken after the move and before the second write, so any difference later comes from the
    // store calls.
    const auto before = tree_of(outside.path());

    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scope(pipeline);
    auto written = store.write(p);
    ASSERT_FALSE(written);
    // The message must give the path inside the project, not the target's.
    EXPECT_NE(written.error().find(in_project.string() + " is a symbolic link"), std::string::npos) << written.error();
    if (store.read) {
      // Drops whatever the refused write logged, so the warning found below can only come from the
      // read.
      capture->clear();
      // The first write left data behind the link, so a read that followed it would count more
      // than 0: for "chats", the chat c1.
      EXPECT_EQ(store.read(p), 0u);
      // One matching event is enough; other events are allowed.
      bool warned = false;
      for (const auto& event : capture->events())
        warned |= event.level == logging::Level::Warn && event.message.starts_with("[store] skipping ") &&
                  event.message.ends_with(": " + in_project.string() + " is a symbolic link");
      EXPECT_TRUE(warned);
    }
    EXPECT_EQ(tree_of(outside.path()), before);
    // symlink_status looks at the link itself, so this catches a write that put a regular file or
    // folder in its place, which the outside snapshot would not show.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(in_project)));
  }
}

}  // namespace
}  // namespace korvane
