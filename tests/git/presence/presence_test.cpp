// Presence files: the written form, the age limits of listing and pruning,
// and the heartbeat's lifetime against a real sessions folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "base/atomic_file.h"
#include "git/presence/peer_presence.h"
#include "git/presence/presence_files.h"
#include "git/presence/presence_heartbeat.h"
#include "platform/process_values/process_values.h"
#include "platform/self_process.h"
#include "store/state/state.h"
#include "support/file_size_limit.h"
#include "support/other_window.h"
#include "support/session_processes.h"

namespace korvane::presence {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Checks how presence records are written and parsed, which records are listed or pruned by age,
// which task claims in them are believed, and how the heartbeat creates and removes its own file.
// Every test gets a new root with a sessions folder, and HOME points there too. Most tests build
// records with the fixture's helpers, write them as real files and then run the listing or pruning
// over the folder. The last tests let the heartbeat itself do the writing, so they wait for its
// effects.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PresenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string, and
    // it then holds the real folder name.
    std::string pattern = (fs::path(::testing::TempDir()) / "korvane-presence-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Resolves links in the temporary path, which is possible only now that the folder exists.
    root_ = fs::canonical(pattern);
    sessions_ = root_ / ".korvane" / "sessions";
    fs::create_directories(sessions_);
    // No cached identity: the home folder is empty.
    ::setenv("HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    // The overload with an error code keeps a failed clean-up from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Builds a complete record with empty task lists. The process id and host are arbitrary fixed
  // values, so a test that depends on them has to set its own.
  PeerPresence peer(std::string id, std::string name, Clock::time_point beat) const {
    PeerPresence presence;
    presence.session_id = std::move(id);
    presence.builder = {"github", "octo", std::move(name), std::nullopt};
    presence.last_heartbeat = beat;
    presence.pid = 42;
    presence.hostname = "host";
    return presence;
  }
  void put(const PeerPresence& presence) const {
    ASSERT_TRUE(write_presence_file(sessions_, presence.session_id, presence));
  }

  fs::path root_;
  fs::path sessions_;
  // Read once per test and used both for writing beats and for judging them, so a beat of exactly
  // 30 or 60 seconds sits precisely on its limit however slowly the test runs.
  const Clock::time_point now_ = Clock::now();
};

TEST_F(PresenceTest, FileFormRoundTrips) {
  PeerPresence presence = peer("01ABC", "Octo Cat", Clock::time_point(seconds(1765766400)) + milliseconds(120));
  // An absent stage is written as null and the key stays, and the status enumerator becomes the
  // hyphenated awaiting-review.
  presence.active_tasks = {{"task-a", std::nullopt, records::ActivityStatus::awaiting_review}};
  const std::string text = peer_presence_file_text(presence);
  EXPECT_EQ(text,
            "{\n  \"sessionId\": \"01ABC\",\n  \"builder\": {\n    \"source\": \"github\",\n    \"login\": \"octo\",\n"
            "    \"displayName\": \"Octo Cat\",\n    \"avatarUrl\": null\n  },\n  \"openTaskIds\": [],\n"
            "  \"activeTasks\": [\n    {\n      \"taskId\": \"task-a\",\n      \"stage\": null,\n"
            "      \"status\": \"awaiting-review\"\n    }\n  ],\n  \"lastHeartbeat\": \"2025-12-15T02:40:00.120Z\",\n"
            "  \"pid\": 42,\n  \"hostname\": \"host\"\n}");
  auto back = parse_peer_presence(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, presence);
  // The offset and the shorter fraction name the same instant: 04:40:00.12 at +02:00 is
  // 02:40:00.120 in UTC. A space in place of the T is refused on the next line.
  EXPECT_EQ(parse_heartbeat_time("2025-12-15T04:40:00.12+02:00"), presence.last_heartbeat);
  EXPECT_FALSE(parse_heartbeat_time("2025-12-15 02:40:00Z"));
}

TEST_F(PresenceTest, EventFormAndStrictReading) {
  PeerPresence presence = peer("01ABC", "Octo", Clock::time_point(seconds(1765766400)));
  presence.open_task_ids = {"task-a"};
  presence.active_tasks = {{"task-a", "build", records::ActivityStatus::running}};
  // The list form carries the same keys in the same order as the file but without white space. A
  // beat on a whole second is written with no fraction.
  EXPECT_EQ(
      peer_presence_list_json({presence}),
      "[{\"sessionId\":\"01ABC\",\"builder\":{\"source\":\"github\",\"login\":\"octo\",\"displayName\":\"Octo\","
      "\"avatarUrl\":null},\"openTaskIds\":[\"task-a\"],\"activeTasks\":[{\"taskId\":\"task-a\",\"stage\":\"build\","
      "\"status\":\"running\"}],\"lastHeartbeat\":\"2025-12-15T02:40:00Z\",\"pid\":42,\"hostname\":\"host\"}]");

  const std::string text = peer_presence_file_text(presence);
  // Changes the first occurrence of a piece of the valid text and parses the result. The piece
  // must be present, since replacing at a position that was not found throws.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return parse_peer_presence(changed);
  };
  EXPECT_EQ(replaced("\"running\"", "\"busy\"").error(),
            "unknown variant `busy`, expected one of `running`, `awaiting-review`, `idle`");
  EXPECT_EQ(replaced("2025-12-15T02:40:00Z", "2025-12-15 02:40:00Z").error(),
            "invalid lastHeartbeat `2025-12-15 02:40:00Z`");
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit process id can hold, so
  // it is refused and not wrapped to 0.
  EXPECT_FALSE(replaced("\"pid\": 42", "\"pid\": 4294967296"));
  // Renaming the key leaves the required hostname missing, which is an error, unlike the missing
  // login below.
  EXPECT_FALSE(replaced("\"hostname\"", "\"host_name\""));
  // The optional texts may also be left out.
  auto without_login = replaced("\"login\": \"octo\",", "");
  ASSERT_TRUE(without_login) << without_login.error();
  EXPECT_EQ(without_login->builder.login, std::nullopt);
}

TEST_F(PresenceTest, WriteFailuresNameTheFailingStep) {
  const PeerPresence presence = peer("s1", "A", now_);
  // The limit exists only inside this lambda. It must be lifted before the second attempt, which
  // has to get past writing its temporary file to reach the failing rename.
  auto written = [&] {
    const support::FileSizeLimit no_writes(0);
    return write_presence_file(sessions_, "s1", presence);
  }();
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to write heartbeat tmp: ")) << written.error();

  // A folder that is not empty stands at the target name, so the temporary file can be written but
  // cannot be moved into place.
  fs::create_directories(sessions_ / "s1.json" / "inside");
  written = write_presence_file(sessions_, "s1", presence);
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("Failed to rename heartbeat: ")) << written.error();
  // Neither failed attempt may leave its temporary file behind.
  for (const auto& entry : fs::directory_iterator(sessions_)) {
    EXPECT_FALSE(is_atomic_write_temporary(entry.path().filename().string())) << entry.path();
  }
}

TEST_F(PresenceTest, ListingKeepsFreshOthersSortedByName) {
  // This record is perfectly fresh, so only its session id, passed to the listing as the caller's
  // own, can keep it out.
  put(peer("mine", "Aaron", now_));
  // The limit is 30 seconds inclusive and finer than whole seconds: 30 is listed, 30.5 on the next
  // line is not.
  put(peer("b", "Zoe", now_ - seconds(30)));
  put(peer("c", "Mia", now_ - milliseconds(30500)));
  put(peer("d", "Ben", now_ + seconds(5)));
  // A beat from the future is no beat: a hand-written record would otherwise stay listed for ever.
  put(peer("e", "Mallory", now_ + std::chrono::hours(24 * 365 * 70)));
  // Clocks may differ a little: a beat 5 seconds ahead is accepted above, while 31 seconds ahead
  // is not.
  put(peer("f", "Skewed", now_ + seconds(31)));
  // An unreadable record and a file with another extension are passed over without spoiling the
  // rest of the listing.
  std::ofstream(sessions_ / "broken.json") << "{";
  std::ofstream(sessions_ / "ledger.jsonl") << "{}\n";
  const auto peers = list_peer_presences(sessions_, "mine", now_);
  ASSERT_EQ(peers.size(), 2u);
  // Ben comes before Zoe although the session ids run the other way, so the order follows the
  // display name.
  EXPECT_EQ(peers[0].session_id, "d");
  EXPECT_EQ(peers[1].session_id, "b");
}

// A record is anyone's to write (a collaborator can commit one): whatever it
// claims, a task whose state names this machine as its owner stays this
// machine's; another desktop's task and one this checkout does not hold are
// still listed.
TEST_F(PresenceTest, ARecordNeverClaimsATaskThisMachineOwns) {
  const std::optional<std::string> device = local_device_id();
  // Without a device id no task state could name this machine as its owner, and the rest of the
  // test would prove nothing.
  ASSERT_TRUE(device.has_value());
  const auto task_state = [&](const std::string& id, const std::string& owner) {
    fs::create_directories(root_ / ".korvane/tasks" / id);
    std::ofstream(root_ / ".korvane/tasks" / id / "state.json")
        << R"({"id":")" << id << R"(","stage":"design","status":"active","ownerDeviceId":")" << owner << R"("})";
  };
  task_state("t-1-mine", *device);
  task_state("t-2-theirs", "a-device-that-is-not-this-one");
  PeerPresence mallory = peer("m", "Mallory", now_);
  // The last id is a path that ends in the name of an owned task. It is not taken for that task,
  // so it stays listed like any unknown one.
  for (const char* id : {"t-1-mine", "t-2-theirs", "t-3-unknown", "../t-1-mine"}) {
    mallory.active_tasks.push_back({id, std::string("design"), records::ActivityStatus::running});
  }
  put(mallory);
  const auto peers = list_peer_presences(sessions_, "mine", now_);
  ASSERT_EQ(peers.size(), 1u);
  std::vector<std::string> listed;
  for (const ActiveTask& task : peers[0].active_tasks) listed.push_back(task.task_id);
  // Only the owned task is removed; the record itself and the order of its other tasks are kept.
  EXPECT_EQ(listed, (std::vector<std::string>{"t-2-theirs", "t-3-unknown", "../t-1-mine"}));
}

// Another window on this machine is another process: while it runs a task's stage
// agent (it holds the task's claim), its record shows the task as running there,
// though this machine owns the task. The same task in a record naming another
// host, a process that has ended or this one is still this machine's, and so is
// the window's own record once its agent has ended.
TEST_F(PresenceTest, ATaskThisMachineOwnsIsListedForTheWindowHereThatRunsItsAgent) {
  const std::optional<std::string> device = local_device_id();
  ASSERT_TRUE(device.has_value());
  const fs::path task = root_ / ".korvane/tasks/t-1-mine";
  fs::create_directories(task);
  std::ofstream(task / "state.json") << R"({"id":"t-1-mine","stage":"scope","status":"active","ownerDeviceId":")"
                                     << *device << R"("})";
  const fs::path claimed = root_ / "claimed";
  // The other process is started with the claim key of this very task and with the path of a
  // marker file.
  auto window = support::start_other_window(state::stage_agent_claim_key(task), claimed);
  ASSERT_GT(window.pid, 0);
  // The claim is taken in another process, so the test has to wait for the marker before it lists
  // anything.
  ASSERT_TRUE(support::eventually([&] { return fs::exists(claimed); }));
  const pid_t ended = support::start_host_program({"/bin/true"}).pid;
  ASSERT_GT(ended, 0);
  // Waiting for the child also reaps it. Until then its process id would still exist and the ended
  // case would not test a process that is gone.
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);

  struct Case {
    const char* id;
    std::string hostname;
    pid_t pid;
    bool listed;
  };
  // The refused records each differ from the first in one respect. The second even carries the
  // running window's process id, which shows that the host name counts too.
  const Case cases[] = {{"window", platform::host_name(), window.pid, true},
                        {"another-host", "another-host", window.pid, false},
                        {"ended", platform::host_name(), ended, false},
                        {"this-process", platform::host_name(), ::getpid(), false}};
  for (const Case& c : cases) {
    PeerPresence record = peer(c.id, c.id, now_);
    record.hostname = c.hostname;
    record.pid = static_cast<std::uint32_t>(c.pid);
    record.active_tasks.push_back({"t-1-mine", std::string("scope"), records::ActivityStatus::running});
    put(record);
  }
  // Maps each listed session to whether any task is left in it. A record stays listed after losing
  // its task, so a lookup that throws below means the whole record vanished.
  const auto listed = [&] {
    std::map<std::string, bool> found;
    for (const PeerPresence& peer : list_peer_presences(sessions_, "mine", now_))
      found[peer.session_id] = !peer.active_tasks.empty();
    return found;
  };
  // One listing is taken for all the cases while the window still runs, so they are judged under
  // the same conditions.
  const auto seen = listed();
  for (const Case& c : cases) EXPECT_EQ(seen.at(c.id), c.listed) << c.id;

  EXPECT_EQ(support::end_other_window(window), 0);
  // The record on disk has not changed and its beat is as fresh as before. Only the process and
  // its claim are gone, and that alone withdraws the task.
  EXPECT_FALSE(listed().at("window")) << "the window's agent has ended";
}

TEST_F(PresenceTest, PruningLimits) {
  // Pruning allows twice the age that listing does: 60 seconds is kept and 60.5 is deleted. A
  // record between the two limits is no longer listed but still on disk.
  put(peer("exact", "A", now_ - seconds(60)));
  put(peer("stale", "B", now_ - milliseconds(60500)));
  put(peer("ahead", "C", now_ + seconds(60)));
  // The limit holds in both directions. The beat 60 seconds ahead survives, while this one, some
  // 70 years ahead, would otherwise never grow old.
  put(peer("future", "Mallory", now_ + std::chrono::hours(24 * 365 * 70)));
  const fs::path fresh_tmp = sessions_ / "x.json.tmp";
  const fs::path old_tmp = sessions_ / "y.json.tmp";
  std::ofstream(fresh_tmp) << "";
  std::ofstream(old_tmp) << "";
  const auto file_now = std::chrono::file_clock::now();
  // These files are empty and hold no heartbeat to judge by, so their age comes from the
  // modification time set here: 60 seconds is kept, 62 is deleted.
  fs::last_write_time(fresh_tmp, file_now - seconds(60));
  fs::last_write_time(old_tmp, file_now - seconds(62));
  std::ofstream(sessions_ / "broken.json") << "{";
  std::ofstream(sessions_ / "ledger.jsonl") << "{}\n";
  prune_presence_files(sessions_, now_);
  EXPECT_TRUE(fs::exists(sessions_ / "exact.json"));
  EXPECT_FALSE(fs::exists(sessions_ / "stale.json"));
  EXPECT_TRUE(fs::exists(sessions_ / "ahead.json"));
  EXPECT_FALSE(fs::exists(sessions_ / "future.json"));
  EXPECT_TRUE(fs::exists(fresh_tmp));
  EXPECT_FALSE(fs::exists(old_tmp));
  // A record that cannot be read has no known age and is left alone, and so is the ledger, which
  // is not a presence file.
  EXPECT_TRUE(fs::exists(sessions_ / "broken.json"));
  EXPECT_TRUE(fs::exists(sessions_ / "ledger.jsonl"));
}

TEST_F(PresenceTest, HeartbeatWritesAtOnceAndStartingAgainReplacesTheFile) {
  auto state = state::AppState::create();
  start_presence(*state, root_);
  const std::string first = own_presence_session_id(*state);
  ASSERT_EQ(first.size(), 26u);
  const fs::path first_file = sessions_ / (first + ".json");
  // The record may appear only after the start call has returned, so this polls for up to 200
  // times 5 milliseconds, about one second, and goes on as soon as the file is there.
  for (int i = 0; i < 200 && !fs::exists(first_file); ++i) std::this_thread::sleep_for(milliseconds(5));
  auto record = parse_peer_presence(read(first_file));
  ASSERT_TRUE(record) << record.error();
  // The home folder holds no cached identity, so the heartbeat has to fall back on the default
  // builder.
  EXPECT_EQ(record->builder, local_builder_default());
  EXPECT_TRUE(record->open_task_ids.empty());
  EXPECT_TRUE(record->active_tasks.empty());
  EXPECT_EQ(record->pid, static_cast<std::uint32_t>(::getpid()));

  // Started again without a stop in between: the session gets a new id, and the first file must
  // already be gone when the call returns, as nothing polls for it below.
  start_presence(*state, root_);
  const std::string second = own_presence_session_id(*state);
  EXPECT_NE(second, first);
  EXPECT_FALSE(fs::exists(first_file));
  stop_presence(*state);
  // After a stop the session id is empty and the file has been removed, so other windows need not
  // wait for the record to grow stale.
  EXPECT_EQ(own_presence_session_id(*state), "");
  EXPECT_FALSE(fs::exists(sessions_ / (second + ".json")));
}

TEST_F(PresenceTest, FailedWritesAreReportedOnce) {
  // A file where the sessions folder should be: every beat fails.
  fs::remove_all(root_ / ".korvane");
  std::ofstream(root_ / ".korvane") << "";
  ::testing::internal::CaptureStderr();
  {
    // A 5 millisecond interval makes several failing beats pass quickly. The inner block ends the
    // service before the captured text is collected.
    HeartbeatService service(root_, local_builder_default(), milliseconds(5));
    // The beats after the first failed too, and would have said so by now.
    EXPECT_TRUE(support::eventually([&] { return service.beats() >= 4; }));
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "presence: heartbeat write failed (will not retry log): Failed to create sessions dir: ";
  ASSERT_NE(err.find(line), std::string::npos) << err;
  // Searching again from one character past the first match must find nothing, so the line was
  // printed exactly once over at least four beats.
  EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << err;
}

}  // namespace
}  // namespace korvane::presence
