// The base ref watch: an inotify watch of the branch refs and a thread that
// turns the notices naming the base branch's ref into loop requests.
#include "git/sync/base_ref_watch.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/logging/log.h"
#include "git/sync/log_targets.h"
#include "git/worktree/repo_queries.h"

namespace korvane::sync {
namespace {

// The forwarder only waits; a long wait costs nothing, and closing the channel wakes it.
constexpr std::chrono::hours kIdleWait{1};

bool names_ref(const platform::ChangeNotice& notice, const std::filesystem::path& ref_file) {
  return notice.rescan || std::ranges::any_of(notice.paths, [&](const std::filesystem::path& path) {
           return path.lexically_normal() == ref_file;
         });
}

}  // namespace

std::unique_ptr<BaseRefWatch> BaseRefWatch::start(const std::filesystem::path& root, const std::string& base,
                                                  std::shared_ptr<SyncRequestChannel> requests) {
  auto common = worktree::resolve_git_common_dir(root);
  if (!common) {
    logging::log_warn(kOrchestratorTarget, "base ref watch not started", {{"error", common.error()}});
    return nullptr;
  }
  const std::filesystem::path heads = (*common / "refs" / "heads").lexically_normal();
  const std::filesystem::path ref_file = (heads / base).lexically_normal();
  std::error_code error;
  if (!std::filesystem::is_directory(heads, error)) return nullptr;
  auto watch = platform::InotifyWatcher::create();
  if (!watch) {
    logging::log_warn(kOrchestratorTarget, "base ref watch not started", {{"error", watch.error()}});
    return nullptr;
  }
  // A branch "team/main" lives in a folder of its own below refs/heads: the watch goes down.
  if (auto watched = (*watch)->watch(heads, {.recursive = true, .skip_folder = {}}); !watched) {
    logging::log_warn(kOrchestratorTarget, "base ref watch not started", {{"error", watched.error()}});
    return nullptr;
  }
  std::unique_ptr<BaseRefWatch> made(new BaseRefWatch(std::move(*watch)));
  made->forwarder_ = std::thread([notices = made->watch_->channel(), requests = std::move(requests), ref_file] {
    platform::ChangeNotice notice;
    while (true) {
      const auto waited = notices->wait_for(notice, kIdleWait);
      if (waited == platform::ChangeChannel::Wait::closed) return;
      if (waited == platform::ChangeChannel::Wait::timeout || !names_ref(notice, ref_file)) continue;
      if (!requests->send(BaseRefMoved{})) return;  // the loop has ended
    }
  });
  return made;
}

BaseRefWatch::~BaseRefWatch() {
  watch_->stop();
  if (forwarder_.joinable()) forwarder_.join();
}

}  // namespace korvane::sync
