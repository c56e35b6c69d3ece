// The project watcher of an opened project answers presence changes with the
// other instances' records, never this instance's own.
#include <thread>

#include <nlohmann/json.hpp>

#include "git/presence/presence_files.h"
#include "project_fixture.h"

namespace korvane::commands::project::testing {
namespace {

using PresenceEventsTest = ProjectTest;

TEST_F(PresenceEventsTest, APeerFileTriggersTheSnapshotOfOtherInstances) {
  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
  const std::string own = presence::own_presence_session_id(*state_);
  // An empty id here would let the closing check against own pass for every peer, so the test
  // stops first.
  ASSERT_FALSE(own.empty());

  presence::PeerPresence peer;
  peer.session_id = "01PEER";
  peer.builder = {"git-config", std::nullopt, "Peer Builder", std::nullopt};
  peer.last_heartbeat = std::chrono::system_clock::now();
  peer.hostname = "elsewhere";
  const fs::path sessions = repo_ / ".korvane" / "sessions";
  ASSERT_TRUE(presence::write_presence_file(sessions, peer.session_id, peer));

  // A default json value is null, and that null means "not found yet" in the loop below. Each pass
  // reads the deliveries again from the oldest, so a snapshot arriving between two passes is still
  // seen. The loop ends once a pass has found the peer, or after 3 seconds.
  nlohmann::json snapshot;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (snapshot.is_null() && std::chrono::steady_clock::now() < deadline) {
    app_->wait_idle();
    for (const auto& delivery : app_->deliveries()) {
      if (delivery.event != "fs:peer-presence-changed") continue;
      auto value = nlohmann::json::parse(delivery.payload_json);
      for (const auto& listed : value["peers"]) {
        // A snapshot without 01PEER is passed over; if several list it, the last one is kept.
        if (listed["sessionId"] == "01PEER") snapshot = value;
      }
    }
    if (snapshot.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(snapshot.is_null()) << "no snapshot listing the peer";
  for (const auto& listed : snapshot["peers"]) EXPECT_NE(listed["sessionId"], own);
  // The peer's file lies under .korvane/sessions, so its write must not also show up as an
  // ordinary project change.
  for (const auto& delivery : app_->deliveries()) {
    if (delivery.event == "fs:korvane-changed") {
      EXPECT_EQ(delivery.payload_json.find("/sessions/"), std::string::npos) << delivery.payload_json;
    }
  }
}

}  // namespace
}  // namespace korvane::commands::project::testing
