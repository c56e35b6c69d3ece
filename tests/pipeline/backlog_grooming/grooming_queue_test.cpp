// The grooming queue with stand-in groomers that stay until they are ended:
// three at a time and the rest queued in order; a hung groomer given up on
// keeps its slot until its session ends; deleted items leave the queue; the
// resumption after an opening queues the pending items again; once closed for
// the exit, nothing launches and ended agents' items are left alone.
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include "agents/monitors/monitor_thread.h"
#include "pipeline/backlog_grooming/groomer_monitor.h"
#include "grooming_fixture.h"
#include "platform/headless/headless_shell.h"
#include "support/build_paths.h"
#include "support/host_program.h"
#include "support/monitor_polls.h"

namespace korvane::backlog_grooming::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

const std::vector<std::pair<std::string, std::string>> kIdeas = {
    {"First idea", "bli-first-idea-1"},   {"Second idea", "bli-second-idea-2"}, {"Third idea", "bli-third-idea-3"},
    {"Fourth idea", "bli-fourth-idea-4"}, {"Fifth idea", "bli-fifth-idea-5"},
};

class GroomingQueueTest : public GroomingTest {
 protected:
  void SetUp() override {
    GroomingTest::SetUp();
    groomer_runs(json::array({json::array({wait_forever()})}));
  }
  // The first `count` ideas created in order; their ids.
  std::vector<std::string> create_ideas(std::size_t count) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i) {
      ids.push_back(create(kIdeas[i].first));
      EXPECT_EQ(ids.back(), kIdeas[i].second);
    }
    return ids;
  }
  std::vector<std::string> groomed_ids() {
    std::vector<std::string> ids;
    for (const auto& [item_id, session_id] : live_groomers()) ids.push_back(item_id);
    return ids;
  }
};

TEST_F(GroomingQueueTest, ThreeAgentsRunAtOnceAndTheRestWaitInOrder) {
  const auto ids = create_ideas(4);
  ASSERT_TRUE(groomers_become(3));
  EXPECT_THAT(groomed_ids(), UnorderedElementsAre(ids[0], ids[1], ids[2]));
  EXPECT_EQ(running(), 3u);
  EXPECT_EQ(queued(), std::vector<std::string>{ids[3]});
  EXPECT_EQ(item(ids[3]).grooming_status, "pending");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(item(ids[i]).grooming_status, "running");

  // Queued once, however often it is pushed.
  backlog::enqueue_grooming(app_, ids[3]);
  EXPECT_EQ(queued(), std::vector<std::string>{ids[3]});

  // An agent's end frees its slot, and the waiting item starts at once.
  end_groomer(ids[1]);
  ASSERT_TRUE(settles_as(ids[1], "failed"));
  ASSERT_TRUE(support::eventually([&] { return live_groomers().contains(ids[3]); }));
  EXPECT_THAT(groomed_ids(), UnorderedElementsAre(ids[0], ids[2], ids[3]));
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(running(), 3u);

  for (const std::string& id : {ids[0], ids[2], ids[3]}) end_groomer(id);
  for (const std::string& id : ids) EXPECT_TRUE(settles_as(id, "failed")) << id;
  EXPECT_TRUE(support::eventually([&] { return running() == 0; }));
}

TEST_F(GroomingQueueTest, AHungGroomerGivenUpOnKeepsItsSlotUntilItsSessionEnds) {
  scale_give_up(5);
  const auto ids = create_ideas(4);
  ASSERT_TRUE(groomers_become(3));
  const std::string first_session = live_groomers().at(ids[0]);
  ASSERT_TRUE(support::eventually([&] { return count_of(grooming_log(), "giving up monitor") == 3; }))
      << grooming_log();
  EXPECT_THAT(grooming_log(), HasSubstr("[backlog groomer monitor] session " + first_session +
                                        " for bli-first-idea-1 still active after 5s — giving up monitor\n"));
  ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));  // two slow polls of each monitor
  EXPECT_EQ(count_of(grooming_log(), "giving up monitor"), 3u) << "said once per session";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(item(ids[i]).grooming_status, "running") << "untouched while it runs";
  EXPECT_EQ(running(), 3u);
  EXPECT_EQ(queued(), std::vector<std::string>{ids[3]});

  // Its session's end, seen at the slow rate, settles the item and frees the slot.
  end_groomer(ids[0]);
  ASSERT_TRUE(settles_as(ids[0], "failed"));
  EXPECT_EQ(item(ids[0]).grooming_error, std::string(kGroomerExitedText));
  ASSERT_TRUE(support::eventually([&] { return live_groomers().contains(ids[3]); }));
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(running(), 3u);
}

// Deleting an item touches no queue: a queued one is forgotten when its turn
// comes instead of holding back the items behind it, and the end of a deleted
// item's agent still frees its slot.
TEST_F(GroomingQueueTest, DeletedItemsLeaveTheQueueAndTheirAgentsStillFreeTheirSlots) {
  const auto ids = create_ideas(5);
  ASSERT_TRUE(groomers_become(3));
  EXPECT_EQ(queued(), (std::vector<std::string>{ids[3], ids[4]}));
  for (const std::string& id : {ids[0], ids[3]}) ASSERT_TRUE(call("delete_backlog_item", {{"itemId", id}}).ok) << id;

  end_groomer(ids[0]);
  ASSERT_TRUE(support::eventually([&] { return live_groomers().contains(ids[4]); })) << grooming_log();
  EXPECT_THAT(groomed_ids(), UnorderedElementsAre(ids[1], ids[2], ids[4]));
  EXPECT_TRUE(queued().empty()) << "the deleted item is not put back at the front";
  EXPECT_EQ(running(), 3u);
  EXPECT_THAT(grooming_log(), HasSubstr("[backlog groomer monitor] could not read item bli-first-idea-1 after session "
                                        "exit: Failed to read backlog item bli-first-idea-1: "));
  EXPECT_THAT(grooming_log(), HasSubstr("[backlog groomer] could not mark bli-fourth-idea-4 running: "));
  EXPECT_FALSE(fs::exists(backlog() / (ids[0] + ".md")));
  EXPECT_FALSE(fs::exists(backlog() / (ids[3] + ".md")));
}

// At exit the sessions are stopped on purpose: their monitors must not settle
// the items or kick the queue, and no push or kick may launch a new agent that
// would outlive the exit.
TEST_F(GroomingQueueTest, OnceClosedForExitNothingLaunchesAndAnEndedAgentsItemIsLeftAsItIs) {
  const auto ids = create_ideas(3);
  ASSERT_TRUE(groomers_become(3));
  close_grooming_for_exit();

  // A monitor whose session has ended (no such session), run on this thread.
  put_item(item_of("bli-ended-at-exit-9", "running"));
  agent_monitors::MonitorClock clock(app_);
  watch_groomer_session(clock, GroomerWatch{"no-such-session", "bli-ended-at-exit-9", backlog()});
  EXPECT_EQ(item("bli-ended-at-exit-9").grooming_status, "running");
  EXPECT_TRUE(item("bli-ended-at-exit-9").events.empty());
  EXPECT_EQ(running(), 3u) << "the monitor gave no slot back, so it kicked nothing";

  // With a slot free, neither a kick nor a push launches anything.
  kick_backlog_groomer(app_);
  const std::string fourth = create(kIdeas[3].first);
  kick_backlog_groomer(app_);
  EXPECT_EQ(running(), 1u);
  EXPECT_EQ(queued(), std::vector<std::string>{fourth});
  EXPECT_EQ(item(fourth).grooming_status, "pending");
  EXPECT_TRUE(item(fourth).events.empty()) << "never marked running";
  EXPECT_THAT(groomed_ids(), UnorderedElementsAre(ids[0], ids[1], ids[2]));
}

TEST_F(GroomingQueueTest, TheResumptionAfterAnOpeningQueuesThePendingAndOrphanedItemsNewestFirst) {
  put_item(item_of("bli-oldest-pending-1", "pending", "2026-01-01T00:00:00Z"));
  put_item(item_of("bli-running-left-2", "running", "2026-01-02T00:00:00Z"));
  put_item(item_of("bli-done-3", "completed", "2026-01-03T00:00:00Z"));
  put_item(item_of("bli-failed-4", "failed", "2026-01-04T00:00:00Z"));
  auto promoted = item_of("bli-promoted-5", "pending", "2026-01-05T00:00:00Z");
  promoted.promoted_task_id = "task-promoted-01abc";
  put_item(promoted);
  put_item(item_of("bli-pending-6", "pending", "2026-01-06T00:00:00Z"));
  put_item(item_of("bli-pending-7", "pending", "2026-01-07T00:00:00Z"));
  auto newest = item_of("bli-newest-pending-8", "pending", "2026-01-08T00:00:00Z");
  for (int i = 0; i < 10; ++i)
    newest.events.push_back({"grooming_failed", "2026-01-08T00:00:0" + std::to_string(i) + "Z", std::nullopt, "try"});
  put_item(newest);
  // What the project open before left: a queued id and slots of agents long gone.
  {
    auto left = state_->grooming_queue.lock();
    left->queued_ids = {"bli-stale-99"};
    left->running_count = 3;
  }

  backlog::resume_backlog_grooming(app_);  // what open_project runs on its own thread
  ASSERT_TRUE(groomers_become(3)) << grooming_log();
  EXPECT_THAT(groomed_ids(), UnorderedElementsAre("bli-newest-pending-8", "bli-pending-7", "bli-pending-6"));
  // The item a crashed groomer left running waits again, in its place by age.
  EXPECT_EQ(queued(), (std::vector<std::string>{"bli-running-left-2", "bli-oldest-pending-1"}));
  EXPECT_EQ(running(), 3u);
  EXPECT_THAT(grooming_log(), HasSubstr("[backlog groomer] resume: bli-running-left-2 was left running by a groomer "
                                        "that is gone; queued again\n"));
  for (const auto& [id, status] : std::vector<std::pair<std::string, std::string>>{{"bli-running-left-2", "pending"},
                                                                                   {"bli-done-3", "completed"},
                                                                                   {"bli-failed-4", "failed"},
                                                                                   {"bli-promoted-5", "pending"}}) {
    EXPECT_EQ(item(id).grooming_status, status) << id;
    EXPECT_TRUE(item(id).events.empty()) << id << " was not launched";
  }

  // A launch keeps the newest 10 events, its own last.
  const auto launched = item("bli-newest-pending-8");
  ASSERT_EQ(launched.events.size(), 10u);
  EXPECT_EQ(launched.events.front().timestamp, "2026-01-08T00:00:01Z");
  EXPECT_EQ(launched.events.back().type, "grooming_started");

  end_groomer("bli-pending-7");
  EXPECT_TRUE(support::eventually([&] { return live_groomers().contains("bli-running-left-2"); }))
      << "the orphaned item is groomed again";
}

TEST_F(GroomingQueueTest, AReopeningLeavesTheItemsOfItsOwnLiveGroomersRunning) {
  const auto ids = create_ideas(2);
  ASSERT_TRUE(groomers_become(2)) << grooming_log();
  const auto before = live_groomers();
  end_groomer(ids[1]);  // its monitor settles it as failed; the other agent keeps working
  ASSERT_TRUE(settles_as(ids[1], "failed"));

  backlog::resume_backlog_grooming(app_);  // the project opened again in this window
  EXPECT_EQ(item(ids[0]).grooming_status, "running");
  EXPECT_EQ(live_groomers().at(ids[0]), before.at(ids[0])) << "the live agent is not replaced";
  EXPECT_EQ(event_types(item(ids[0])), std::vector<std::string>{"grooming_started"}) << "launched once";
  EXPECT_TRUE(queued().empty());
  EXPECT_THAT(grooming_log(), ::testing::Not(HasSubstr("was left running")));
}

// Another window (another process) grooming an item holds its claim: this
// window's opening does not take the item for an orphan, and a push here does
// not start a second groomer beside that one.
TEST_F(GroomingQueueTest, AnItemGroomedInAnotherWindowIsNeitherPutBackNorLaunchedHere) {
  put_item(item_of("bli-elsewhere-1", "running", "2026-01-01T00:00:00Z"));
  const auto folder = backlog::backlog_dir(*state_);
  ASSERT_TRUE(folder) << folder.error();
  const fs::path claimed = root_ / "claimed";
  auto other = support::start_host_program({(fs::path(support::build_bin_dir()) / "agent_claimer").string(),
                                            (*folder / "bli-elsewhere-1.md").string(), "groomer", claimed.string()});
  ASSERT_GT(other.pid, 0);
  ASSERT_TRUE(support::eventually([&] { return fs::exists(claimed); }));

  backlog::resume_backlog_grooming(app_);
  EXPECT_EQ(item("bli-elsewhere-1").grooming_status, "running");
  EXPECT_THAT(grooming_log(), ::testing::Not(HasSubstr("bli-elsewhere-1 was left running")));
  backlog::enqueue_grooming(app_, "bli-elsewhere-1");
  EXPECT_FALSE(live_groomers().contains("bli-elsewhere-1"));
  EXPECT_THAT(grooming_log(), HasSubstr("bli-elsewhere-1 is groomed in another korvane window; left to it"));
  EXPECT_EQ(event_types(item("bli-elsewhere-1")), std::vector<std::string>{}) << "never marked started here";

  ::close(other.input);
  int status = 0;
  ::waitpid(other.pid, &status, 0);
  if (other.output) std::fclose(other.output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(GroomingQueueTest, AnItemWhoseLaunchIsUnderWayIsNeitherQueuedNorLaunchedAgain) {
  // Captured just before the opening's resumption: its launch has taken it from
  // the queue and marked it running, but its session is not live yet.
  put_item(item_of("bli-launching-1", "running", "2026-01-01T00:00:00Z"));
  put_item(item_of("bli-pending-2", "pending", "2026-01-02T00:00:00Z"));
  {
    auto queue = state_->grooming_queue.lock();
    queue->launching_ids.insert("bli-launching-1");
    queue->running_count = 1;
  }

  backlog::resume_backlog_grooming(app_);
  ASSERT_TRUE(groomers_become(1)) << grooming_log();
  EXPECT_THAT(groomed_ids(), UnorderedElementsAre("bli-pending-2"));
  EXPECT_EQ(item("bli-launching-1").grooming_status, "running") << "not taken for an orphan";
  EXPECT_THAT(grooming_log(), ::testing::Not(HasSubstr("bli-launching-1 was left running")));
  EXPECT_EQ(running(), 2u) << "the launch under way keeps its slot";

  backlog::enqueue_grooming(app_, "bli-launching-1");  // a second push while it launches
  EXPECT_TRUE(queued().empty());
  EXPECT_FALSE(live_groomers().contains("bli-launching-1"));

  // The launch under way was this test's own making: its slot goes with it, or
  // the teardown would wait for a release that never comes.
  auto queue = state_->grooming_queue.lock();
  queue->launching_ids.erase("bli-launching-1");
  --queue->running_count;
}

TEST_F(GroomingQueueTest, TheResumptionWithoutAnOpenProjectLeavesTheQueueAlone) {
  auto closed = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(closed);
  closed->grooming_queue.lock()->queued_ids = {"bli-kept-1"};
  resume_backlog_grooming(shell, *closed);
  EXPECT_THAT(grooming_log(), HasSubstr("[backlog groomer] resume: resolve_dir failed: No repository path set. Open a "
                                        "repository first.\n"));
  EXPECT_EQ(closed->grooming_queue.lock()->queued_ids, std::deque<std::string>{"bli-kept-1"});
}

}  // namespace
}  // namespace korvane::backlog_grooming::testing
