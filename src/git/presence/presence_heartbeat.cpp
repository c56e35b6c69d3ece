// The heartbeat thread: a beat at once, then one per interval until stopped;
// pruning every sixth beat. The first failed write of a service is reported
// once; later ones are silent, and beats go on.
#include "git/presence/presence_heartbeat.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/ids.h"
#include "base/utf8.h"
#include "git/identity/identity_file.h"
#include "platform/self_process.h"
#include "git/presence/presence_files.h"
#include "store/state/state.h"

namespace korvane::presence {
namespace {

namespace fs = std::filesystem;

std::string host_name() {
  std::string name = platform::host_name();
  if (name.empty() || !is_valid_utf8(name)) return "unknown";
  return name;
}

}  // namespace

HeartbeatService::HeartbeatService(const fs::path& root, PeerBuilder builder, std::chrono::milliseconds interval)
    : session_id_(new_ulid()),
      sessions_folder_(root / ".korvane" / "sessions"),
      interval_(interval),
      shared_{std::move(builder), {}, {}} {
  thread_ = std::thread([this] { run(); });
}

HeartbeatService::~HeartbeatService() { stop(); }

void HeartbeatService::drop_task_registry_entries(std::string_view task_id) {
  std::lock_guard held(shared_mutex_);
  std::erase_if(shared_.active_tasks, [&](const ActiveTask& task) { return task.task_id == task_id; });
}

void HeartbeatService::set_active_task(std::string_view task_id, std::optional<std::string> stage,
                                       records::ActivityStatus status) {
  std::lock_guard held(shared_mutex_);
  auto entry = std::find_if(shared_.active_tasks.begin(), shared_.active_tasks.end(),
                            [&](const ActiveTask& task) { return task.task_id == task_id; });
  if (entry == shared_.active_tasks.end()) {
    shared_.active_tasks.push_back({std::string(task_id), std::move(stage), status});
    return;
  }
  entry->stage = std::move(stage);
  entry->status = status;
}

std::vector<ActiveTask> HeartbeatService::active_tasks() {
  std::lock_guard held(shared_mutex_);
  return shared_.active_tasks;
}

PeerPresence HeartbeatService::snapshot() {
  std::lock_guard held(shared_mutex_);
  PeerPresence presence;
  presence.session_id = session_id_;
  presence.builder = shared_.builder;
  presence.open_task_ids = shared_.open_task_ids;
  presence.active_tasks = shared_.active_tasks;
  presence.last_heartbeat = std::chrono::system_clock::now();
  presence.pid = platform::process_id();
  presence.hostname = host_name();
  return presence;
}

void HeartbeatService::run() {
  for (;;) {
    const PeerPresence presence = snapshot();
    if (auto written = write_presence_file(sessions_folder_, session_id_, presence); !written) {
      if (!write_failed_.exchange(true)) {
        const std::string line = "presence: heartbeat write failed (will not retry log): " + written.error() + "\n";
        std::fputs(line.c_str(), stderr);
      }
    }
    const std::uint32_t beats = ++beats_;
    if (beats % kPruneEveryBeats == 0) prune_presence_files(sessions_folder_, std::chrono::system_clock::now());
    std::unique_lock held(stop_mutex_);
    if (stop_signal_.wait_for(held, interval_, [this] { return stopping_; })) return;
  }
}

void HeartbeatService::stop() {
  {
    std::lock_guard held(stop_mutex_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
  }
  stop_signal_.notify_all();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  std::error_code error;
  fs::remove(sessions_folder_ / (session_id_ + ".json"), error);
}

PeerBuilder local_peer_builder() {
  auto identity = identity::read_cached_identity();
  if (!identity) return local_builder_default();
  records::OwnerBuilder owner = identity::owner_builder_of(*identity);
  return {std::move(owner.source), std::move(owner.login), std::move(owner.display_name), std::move(owner.avatar_url)};
}

std::unique_ptr<HeartbeatService> spawn_presence_heartbeat(const fs::path& root, PeerBuilder builder) {
  return std::make_unique<HeartbeatService>(root, std::move(builder));
}

void stop_presence_heartbeat(PresenceService& service) {
  if (auto* heartbeat = dynamic_cast<HeartbeatService*>(&service)) heartbeat->stop();
}

void start_presence(state::AppState& state, const fs::path& root) {
  auto next = spawn_presence_heartbeat(root, local_peer_builder());
  auto held = state.presence.lock();
  // A poisoned slot still holds a service that must not keep beating.
  std::unique_ptr<PresenceService> previous = std::move(*held);
  *held = std::move(next);
  if (previous) stop_presence_heartbeat(*previous);
}

void stop_presence(state::AppState& state) {
  std::unique_ptr<PresenceService> running;
  {
    auto held = state.presence.lock();
    running = std::move(*held);
  }
  if (running) stop_presence_heartbeat(*running);
}

std::string own_presence_session_id(state::AppState& state) {
  // A poisoned slot still holds the running service; its id is only copied.
  auto held = state.presence.lock();
  if (!*held) return {};
  auto* heartbeat = dynamic_cast<HeartbeatService*>(held->get());
  return heartbeat ? heartbeat->session_id() : std::string();
}

}  // namespace korvane::presence
