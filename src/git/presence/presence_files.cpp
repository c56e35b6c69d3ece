// The sessions folder is shared by every instance on the project: each writes
// only its own file through a rename; any may delete what has gone stale.
#include "git/presence/presence_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "platform/process_values/process_values.h"
#include "records/task_id/task_id.h"
#include "platform/self_process.h"
#include "records/task_state/ownership_probe.h"
#include "store/state/agent_claim.h"
#include "store/store_paths/store_path.h"

namespace korvane::presence {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Entries with UTF-8 names, in listing order; none when the folder cannot be listed.
std::vector<fs::path> utf8_entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return entries;
  for (const auto& entry : listing) {
    if (is_valid_utf8(entry.path().filename().string())) entries.push_back(entry.path());
  }
  return entries;
}

bool ends_with(const fs::path& path, std::string_view suffix) { return path.filename().string().ends_with(suffix); }

// The sessions folder can come through git as a link; nothing is read, pruned or written through one.
bool readable_folder(const fs::path& sessions_folder) {
  return store_paths::readable_store_path(sessions_folder.parent_path(), sessions_folder.filename()).has_value();
}

// Whether this machine owns the task `task_id` of the project whose sessions
// folder is given: its state file names this machine's device as the owner.
bool owned_here(const fs::path& sessions_folder, const std::string& task_id, const std::optional<std::string>& device) {
  if (!device || !validate_task_id(task_id)) return false;
  auto text = read_text_file(sessions_folder.parent_path() / "tasks" / task_id / "state.json");
  if (!text) return false;
  auto probe = records::deserialize_ownership_probe(*text);
  return probe && probe->owner_device_id == *device;
}

// Whether the record is of another window on this machine whose stage agent of
// the task runs now: the record names this host and a live process other than
// this one, and another process holds the task's stage claim, which only a
// window running that agent does (the kernel's lock, nothing a record says).
bool running_in_another_window_here(const fs::path& sessions_folder, const PeerPresence& record,
                                    const std::string& task_id) {
  if (record.hostname != platform::host_name() || record.pid == 0) return false;
  const auto pid = static_cast<pid_t>(record.pid);
  std::error_code error;
  if (pid <= 0 || pid == ::getpid() || !fs::exists("/proc/" + std::to_string(pid), error)) return false;
  return state::agent_claimed_elsewhere(
      state::stage_agent_claim_key(sessions_folder.parent_path() / "tasks" / task_id));
}

}  // namespace

Result<void> write_presence_file(const fs::path& sessions_folder, std::string_view session_id,
                                 const PeerPresence& presence) {
  KORVANE_TRY(store_paths::writable_store_path(sessions_folder.parent_path(),
                                               sessions_folder.filename() / (std::string(session_id) + ".json")));
  std::error_code error;
  fs::create_directories(sessions_folder, error);
  if (error) return fail("Failed to create sessions dir: " + io_error_text(error));
  const fs::path final_path = sessions_folder / (std::string(session_id) + ".json");
  auto written = try_write_file_atomic(final_path, peer_presence_file_text(presence));
  if (!written) {
    const FileFailure& failure = written.error();
    if (failure.step == FileStep::rename) {
      return fail("Failed to rename heartbeat: " + io_error_text(failure.error_number));
    }
    return fail("Failed to write heartbeat tmp: " + io_error_text(failure.error_number));
  }
  return {};
}

void prune_presence_files(const fs::path& sessions_folder, Clock::time_point now) {
  if (!readable_folder(sessions_folder)) return;
  for (const auto& path : utf8_entries(sessions_folder)) {
    std::error_code error;
    if (ends_with(path, ".tmp")) {
      const auto modified = fs::last_write_time(path, error);
      if (error) continue;
      const auto modified_at = std::chrono::time_point_cast<Clock::duration>(std::chrono::file_clock::to_sys(modified));
      if (now > modified_at && std::chrono::duration_cast<std::chrono::seconds>(now - modified_at) > kPruneAge) {
        fs::remove(path, error);
      }
      continue;
    }
    if (!ends_with(path, ".json")) continue;
    auto text = read_text_file(path);
    if (!text) continue;
    auto record = parse_peer_presence(*text);
    if (!record) continue;
    if (now - record->last_heartbeat > kPruneAge || record->last_heartbeat - now > kPruneAge) fs::remove(path, error);
  }
}

std::vector<PeerPresence> read_presence_dir(const fs::path& folder) {
  std::vector<PeerPresence> records;
  if (!readable_folder(folder)) return records;
  for (const auto& path : utf8_entries(folder)) {
    if (!ends_with(path, ".json")) continue;
    auto text = read_text_file(path);
    if (!text) continue;
    auto record = parse_peer_presence(*text);
    if (!record) {
      const std::string line = "presence: skipping malformed " + path.string() + ": " + record.error() + "\n";
      std::fputs(line.c_str(), stderr);
      continue;
    }
    records.push_back(std::move(*record));
  }
  return records;
}

std::vector<PeerPresence> list_peer_presences(const fs::path& sessions_folder, std::string_view own_session_id,
                                              Clock::time_point now) {
  std::vector<PeerPresence> peers;
  const std::optional<std::string> device = local_device_id();
  for (auto& record : read_presence_dir(sessions_folder)) {
    if (record.session_id == own_session_id) continue;
    if (now > record.last_heartbeat && now - record.last_heartbeat > kPeerFreshness) continue;
    if (record.last_heartbeat > now && record.last_heartbeat - now > kClockSkew) continue;
    // A record is anyone's to write: it never moves a task of this machine
    // under another builder's name, unless another window here runs its agent.
    std::erase_if(record.active_tasks, [&](const ActiveTask& task) {
      return owned_here(sessions_folder, task.task_id, device) &&
             !running_in_another_window_here(sessions_folder, record, task.task_id);
    });
    peers.push_back(std::move(record));
  }
  std::stable_sort(peers.begin(), peers.end(), [](const PeerPresence& a, const PeerPresence& b) {
    return a.builder.display_name < b.builder.display_name;
  });
  return peers;
}

}  // namespace korvane::presence
