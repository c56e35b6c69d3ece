// acquire_sync_lock and the fallback line.
#include "git/worktree/sync_lock.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "git/worktree/ignore_files.h"
#include "git/worktree/korvane_link.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

std::string seconds_text(std::chrono::milliseconds limit) {
  char buffer[32];
  const double seconds = static_cast<double>(limit.count()) / 1000.0;
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::chrono::milliseconds default_sync_lock_wait(const GitTimeLimits& limits) {
  return limits.hook_commands + std::chrono::milliseconds(10000);
}

Result<SyncLockGuard> acquire_sync_lock(const fs::path& folder, const SyncLockTiming& timing) {
  if (std::getenv(kForceFlockFallbackVariable) != nullptr) {
    return fail("flock simulated unsupported: KORVANE_FORCE_FLOCK_FALLBACK");
  }
  // Never the target of a link a collaborator committed: only a worktree's own link to the main checkout counts.
  fs::path project = KORVANE_TRY(project_folder_of(folder));
  std::error_code error;
  if (fs::path canonical = fs::canonical(project, error); !error) project = std::move(canonical);
  const fs::path path = project / ".sync.lock";

  auto lock = platform::FileLock::open(path);
  if (!lock) return fail("Failed to open sync lock at " + path.string() + ": " + lock.error());

  const auto deadline = std::chrono::steady_clock::now() + timing.wait_limit;
  while (true) {
    auto attempt = lock->try_lock_exclusive();
    if (!attempt) return fail("file lock failed on " + path.string() + ": " + attempt.error());
    if (*attempt == platform::FileLock::Attempt::acquired) {
      // The file sits in a folder that teams commit, and may predate the
      // excludes (an older build made it): every holder keeps it out of git.
      (void)exclude_korvane_runtime_files(folder);
      return SyncLockGuard(std::move(*lock));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail(std::string(kSyncLockTimeoutPrefix) + " another sync is in progress (waited " +
                  seconds_text(timing.wait_limit) + "s) at " + path.string());
    }
    std::this_thread::sleep_for(timing.poll_interval);
  }
}

bool is_sync_lock_timeout(std::string_view error) { return error.starts_with(kSyncLockTimeoutPrefix); }

void print_stderr_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void print_sync_lock_fallback(std::string_view operation, std::string_view error) {
  std::string line = "[korvane] ";
  if (!operation.empty()) {
    line += operation;
    line += ": ";
  }
  line += "sync lock unavailable, proceeding without serialisation: ";
  line += error;
  print_stderr_line(line);
}

}  // namespace korvane::worktree
