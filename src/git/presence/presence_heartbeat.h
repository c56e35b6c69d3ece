// The presence heartbeat of the open project: a service in AppState that
// rewrites this instance's presence file every 10 seconds on its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "git/presence/peer_presence.h"
#include "store/state/presence_service.h"

namespace korvane::state {
class AppState;
}

namespace korvane::presence {

inline constexpr std::chrono::seconds kHeartbeatInterval{10};
// Pruning runs on every sixth beat.
inline constexpr unsigned kPruneEveryBeats = 6;

class HeartbeatService : public PresenceService {
 public:
  HeartbeatService(const std::filesystem::path& root, PeerBuilder builder,
                   std::chrono::milliseconds interval = kHeartbeatInterval);
  ~HeartbeatService() override;
  HeartbeatService(const HeartbeatService&) = delete;
  HeartbeatService& operator=(const HeartbeatService&) = delete;

  const std::string& session_id() const { return session_id_; }
  const std::filesystem::path& sessions_folder() const { return sessions_folder_; }
  void drop_task_registry_entries(std::string_view task_id) override;
  // The task's entry gets this stage and status, or a new entry is added.
  void set_active_task(std::string_view task_id, std::optional<std::string> stage, records::ActivityStatus status);
  // The active-task list as the next beat will write it.
  std::vector<ActiveTask> active_tasks();

  // Ends the heartbeat thread and deletes this instance's file; idempotent.
  void stop();
  // How many beats have been made (written or failed, and told) so far: what
  // a wait for a later beat, and whatever it would do, counts on.
  std::uint32_t beats() const { return beats_.load(); }

 private:
  struct Shared {
    PeerBuilder builder;
    std::vector<std::string> open_task_ids;
    std::vector<ActiveTask> active_tasks;
  };
  void run();
  PeerPresence snapshot();

  const std::string session_id_;
  const std::filesystem::path sessions_folder_;
  const std::chrono::milliseconds interval_;
  std::mutex shared_mutex_;
  Shared shared_;
  std::atomic<bool> write_failed_{false};
  std::atomic<std::uint32_t> beats_{0};
  std::mutex stop_mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::thread thread_;
};

// The builder from the cached identity (`<home>/.korvane/identity.json`), else
// the "Local builder" default.
PeerBuilder local_peer_builder();

// A started service for the project; its first file is written at once.
std::unique_ptr<HeartbeatService> spawn_presence_heartbeat(const std::filesystem::path& root, PeerBuilder builder);
void stop_presence_heartbeat(PresenceService& service);

// Starts a new heartbeat for `root`, then stops the one it replaces.
void start_presence(state::AppState& state, const std::filesystem::path& root);
// Takes the running heartbeat out of the state and stops it.
void stop_presence(state::AppState& state);
// The running heartbeat's session id; empty when none runs.
std::string own_presence_session_id(state::AppState& state);

}  // namespace korvane::presence
