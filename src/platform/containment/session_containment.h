// How terminal sessions are held to the application's life: the launcher that
// leads each session as its reaper, and a record per live session in a folder
// of the user's, so that the next start ends what a crash left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// What a session ran for, so that the next start can name it to the builder:
// the owner's kind ("stage", "chat", ...), its id, the stage, the project root.
// Free text of the caller's; a line break in it is dropped from the record.
struct SessionOwner {
  std::string kind;
  std::string id;
  std::string stage;
  std::string project;
};

// Who ran a session: its reaper and the application that started it, each
// with its start time, so that a pid reused since is never taken for theirs;
// the session mark its processes carry (platform/containment/run_marks.h), the run mark
// of the application (empty in a record of an older version) and its owner.
struct ReaperRecord {
  pid_t reaper = 0;
  std::uint64_t reaper_start = 0;
  pid_t application = 0;
  std::uint64_t application_start = 0;
  std::optional<std::filesystem::path> cgroup;
  std::string mark;
  std::optional<SessionOwner> owner;
  std::string run;
};

// Writes the record of a session just started; its path.
Result<std::filesystem::path> write_reaper_record(const std::filesystem::path& folder, const ReaperRecord& record);
// The record of this running process's session `reaper`, for a session being started.
std::optional<ReaperRecord> record_of_own_session(pid_t reaper, std::optional<std::filesystem::path> cgroup,
                                                  std::string mark = {}, std::optional<SessionOwner> owner = {});

struct LeftoverSession {
  pid_t reaper = 0;
  // Processes of it that still ran and were killed.
  std::size_t processes_killed = 0;
  std::optional<SessionOwner> owner;
};

// Whether the record's cgroup is one korvane made: a folder named
// "korvane-session-<lower-case ULID>" inside the unified hierarchy, reached
// without "." or ".." parts.
bool is_korvane_session_cgroup(const std::filesystem::path& cgroup);

// Every record in `folder` whose application has provably ended: kills what
// is left of its session, then removes the record and the cgroup. What is
// left is only what provably belongs to that session of that run: the
// reaper's tree and session while the reaper still runs as recorded, every
// process of this user that carries both the record's run mark and its
// session mark, what lies in its cgroup, and their descendants; a session
// number alone is never taken for proof (a pid reused since leads another).
// Records of running applications (another window of this user, or this
// one) are left alone, and so are those of another pid namespace; one of an
// earlier boot is only cleared. A record of an older version names no run
// mark: a process's run mark must name its application and start time then,
// and the process must lie in this pid namespace. A record is believed only as far as it
// checks out: a reaper pid that runs with the recorded start time must be a
// session reaper run by `reaper_program` (its /proc exe, its words), or
// nothing of the record is killed; a cgroup that is not korvane's is neither
// killed nor removed.
std::vector<LeftoverSession> end_leftover_sessions(const std::filesystem::path& folder,
                                                   const std::filesystem::path& reaper_program);

// What the start-up sweep found of earlier runs, kept for the builder's notice
// until it is taken (once): the sessions that still ran, and how many
// processes of ended runs were found by their run mark alone.
struct SweepReport {
  std::vector<LeftoverSession> sessions;
  std::size_t run_processes_ended = 0;
};
void keep_sweep_report(SweepReport report);
std::optional<SweepReport> take_sweep_report();

}  // namespace korvane::platform
