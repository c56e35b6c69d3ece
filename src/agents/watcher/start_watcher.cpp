// Replacing the watchers of the open project: the old project watcher stops
// before the new ones start, the old context watcher when the new one is stored.
#include "agents/watcher/start_watcher.h"

#include <cstdio>
#include <string>

#include "store/state/state.h"
#include "agents/watcher/context_drop_dir.h"
#include "agents/watcher/project_watcher.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;

void warn(const std::string& text) {
  const std::string line = "Warning: " + text + "\n";
  std::fputs(line.c_str(), stderr);
}

// The swap happens under the lock, but both stop calls come after unlock, so no watcher is stopped
// while the lock is held. With a poisoned lock the new watcher is stopped, which lets its thread
// end, and the stored one is left alone.
void store_context_watcher(state::AppState& state, std::unique_ptr<FileWatcher> next) {
  auto held = state.context_watcher.lock();
  if (held.poisoned()) {
    held.unlock();
    next->stop();
    return;
  }
  std::unique_ptr<FileWatcher> previous = std::move(*held);
  *held = std::move(next);
  held.unlock();
  if (previous) previous->stop();
}

}  // namespace

Result<void> start_watcher(const platform::AppHandlePtr& app, state::AppState& state, const WatchServices& services) {
  // Resolved before anything is stopped: without an open project the call returns here and the
  // running watchers stay as they are.
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  KORVANE_TRY(state.stop_watcher());

  // Neither failure here returns. The context watcher already stored then keeps running, since
  // only a successful start reaches the swap.
  if (auto folder = context_drop_dir(); !folder) {
    warn("Failed to resolve context drop dir: " + folder.error());
  } else if (auto context = start_context_watcher(app, *folder, services); !context) {
    warn("Failed to start context-gauge watcher: " + context.error());
  } else {
    store_context_watcher(state, std::move(*context));
  }

  auto project = start_fs_watcher(app, root, services);
  if (!project) {
    warn("Failed to start filesystem watcher: " + project.error());
    // The old project watcher is already stopped here, so the state is left without a running one.
    return fail(project.error());
  }
  return state.set_watcher(std::move(*project));
}

}  // namespace korvane::watcher
