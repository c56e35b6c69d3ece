// How terminal sessions are held to the application's life: the launcher that
// leads each session as its reaper, and a record per live session in a folder
// of the user's, so that the next start ends what a crash left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <vector>

#include "base/result.h"

namespace korvane::platform {

struct SessionReaperSetup {
  // An executable that answers the session reaper's word (the launcher).
  std::filesystem::path launcher;
  // Where each live session leaves its record; none: no records.
  std::optional<std::filesystem::path> records;
};

// Set once at start, before any session is spawned; none (the default) starts
// commands as session leaders themselves, held by the process scans alone.
void use_session_reaper(std::optional<SessionReaperSetup> setup);
std::optional<SessionReaperSetup> session_reaper_setup();

// Who ran a session: its reaper and the application that started it, each
// with its start time, so that a pid reused since is never taken for theirs.
struct ReaperRecord {
  pid_t reaper = 0;
  std::uint64_t reaper_start = 0;
  pid_t application = 0;
  std::uint64_t application_start = 0;
  std::optional<std::filesystem::path> cgroup;
};

// Writes the record of a session just started; its path.
Result<std::filesystem::path> write_reaper_record(const std::filesystem::path& folder, const ReaperRecord& record);
// The record of this running process's session `reaper`, for a session being started.
std::optional<ReaperRecord> record_of_own_session(pid_t reaper, std::optional<std::filesystem::path> cgroup);

struct LeftoverSession {
  pid_t reaper = 0;
  // Processes of it that still ran and were killed.
  std::size_t processes_killed = 0;
};

// Every record in `folder` whose application is no longer running: kills what
// is left of its session (the reaper's tree, its session's members, its
// cgroup), then removes the record and the cgroup. Records of running
// applications (another window of this user, or this one) are left alone.
std::vector<LeftoverSession> end_leftover_sessions(const std::filesystem::path& folder);

}  // namespace korvane::platform
