// inotify behind the watcher: a reader thread polls the inotify descriptor and
// a wake-up descriptor, turns kernel events into notices and keeps one watch
// per folder as folders appear, move and vanish. Renames count as changes of
// content ("modify") for both the old and the new name.
#include "platform/watcher_inotify.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/io_error.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

ChangeKind kind_of(std::uint32_t mask) {
  if (mask & IN_CREATE) return ChangeKind::create;
  if (mask & (IN_DELETE | IN_DELETE_SELF)) return ChangeKind::remove;
  if (mask & (IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO)) return ChangeKind::modify;
  return ChangeKind::other;
}

bool is_below_or_same(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Whether a change to `path` can change what lies at most `depth` levels below `folder`:
// the path is the folder, one of the folders above it, or within that reach below it.
bool within_reach(const fs::path& path, const fs::path& folder, int depth) {
  if (is_below_or_same(folder, path)) return true;
  if (!is_below_or_same(path, folder)) return false;
  const auto parts = [](const fs::path& p) {
    return std::count_if(p.begin(), p.end(), [](const fs::path& part) { return !part.empty(); });
  };
  return parts(path) - parts(folder) <= depth;
}

std::uint64_t next_watch_id() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// The file systems whose folders count their subfolders in their links (two and one
// for each), so a folder of two links has none; others (btrfs gives one) are listed.
bool links_count_subfolders(int dir_fd) {
  struct statfs about {};
  if (::fstatfs(dir_fd, &about) != 0) return false;
  switch (static_cast<unsigned long>(about.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC: return true;
    default: return false;
  }
}

struct TreeWalk {
  std::vector<fs::path>* found;  // every entry met, when given
  const std::function<bool(const fs::path&)>& add;
  std::optional<dev_t> counted_device;  // where a folder's links tell it has no subfolders
};

// Below the open folder `dir_fd` (taken over and closed here), depth first in listing order:
// every entry to `found` when given, and each real folder to `add`, descended into when it
// takes it. The kinds come from the listings, so a project's thousands of task files cost
// their names only, and a folder taken with no subfolders (its links say so, read after
// `add` has watched it, so one made since shows as an event) is not listed.
void walk_below(int dir_fd, const fs::path& folder, TreeWalk& walk) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      is_folder = ::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
    }
    if (!is_folder && walk.found == nullptr) continue;
    fs::path path = folder / name;
    if (walk.found != nullptr) walk.found->push_back(path);
    if (!is_folder || !walk.add(path)) continue;
    if (walk.found == nullptr && walk.counted_device) {
      struct stat status {};
      if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode) &&
          status.st_dev == *walk.counted_device && status.st_nlink == 2)
        continue;
    }
    // A folder swapped for a link since the listing is refused here, never followed.
    const int child = ::openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) walk_below(child, path, walk);
  }
  ::closedir(dir);
}

}  // namespace

void ChangeChannel::send(ChangeNotice notice) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    queue_.push_back(std::move(notice));
  }
  ready_.notify_one();
}

void ChangeChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }
  ready_.notify_all();
}

ChangeChannel::Wait ChangeChannel::wait_for(ChangeNotice& out, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [&] { return closed_ || !queue_.empty(); })) return Wait::timeout;
  if (closed_) return Wait::closed;
  out = std::move(queue_.front());
  queue_.pop_front();
  return Wait::notice;
}

Result<std::unique_ptr<InotifyWatcher>> InotifyWatcher::create() {
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return fail(io_error_text(errno));
  const int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    const int error = errno;
    ::close(inotify_fd);
    return fail(io_error_text(error));
  }
  return std::unique_ptr<InotifyWatcher>(new InotifyWatcher(inotify_fd, wake_fd));
}

InotifyWatcher::InotifyWatcher(int inotify_fd, int wake_fd)
    : inotify_fd_(inotify_fd), wake_fd_(wake_fd), id_(next_watch_id()) {}

InotifyWatcher::~InotifyWatcher() {
  stop();
  ::close(inotify_fd_);
  ::close(wake_fd_);
}

Result<void> InotifyWatcher::watch(const fs::path& root, WatchOptions options) {
  std::error_code error;
  const fs::path absolute = fs::absolute(root, error).lexically_normal();
  std::lock_guard lock(mutex_);
  if (stopped_) return fail("the watcher has stopped");
  const std::uint32_t events = options.recursive ? kFolderEvents : (kFolderEvents & ~IN_ONLYDIR);
  const int descriptor = ::inotify_add_watch(inotify_fd_, absolute.c_str(), events);
  if (descriptor < 0) return fail(io_error_text(errno));
  root_ = absolute.has_filename() ? absolute : absolute.parent_path();
  options_ = std::move(options);
  watches_[descriptor] = root_;
  if (options_.recursive) add_tree(root_, nullptr);
  if (!reader_.joinable()) {
    reader_running_ = true;
    reader_ = std::thread([this] {
      run();
      reader_running_ = false;
    });
  }
  return {};
}

void InotifyWatcher::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
  if (reader_.joinable()) {
    if (reader_.get_id() == std::this_thread::get_id()) {
      reader_.detach();
    } else {
      reader_.join();
    }
  }
  channel_->close();
}

std::vector<fs::path> InotifyWatcher::watched_folders() const {
  std::lock_guard lock(mutex_);
  std::vector<fs::path> folders;
  for (const auto& [descriptor, folder] : watches_) folders.push_back(folder);
  return folders;
}

std::optional<SettledChanges> InotifyWatcher::settled_changes(const fs::path& given, int depth) {
  std::error_code error;
  fs::path folder = fs::absolute(given, error).lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  const std::uint64_t before = reading_.load();
  if (before % 2 != 0) return std::nullopt;
  // The kernel queues an event before the call that made the change returns, so an
  // empty queue here means every earlier change has been read, and counted unless
  // the reader is still at it (which `reading_` shows).
  int pending = 0;
  if (::ioctl(inotify_fd_, FIONREAD, &pending) != 0 || pending > 0) return std::nullopt;
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || !reader_running_) return std::nullopt;
    auto counted = std::find_if(counted_.begin(), counted_.end(),
                                [&](const Counted& c) { return c.folder == folder && c.depth == depth; });
    if (counted == counted_.end()) {
      const bool watched =
          std::any_of(watches_.begin(), watches_.end(), [&](const auto& w) { return w.second == folder; });
      if (!watched) return std::nullopt;
      Counted fresh{folder, depth, 0, false};
      for (const auto& missed : unwatched_) fresh.blind = fresh.blind || within_reach(missed, folder, depth);
      counted = counted_.insert(counted_.end(), std::move(fresh));
    }
    if (counted->blind) return std::nullopt;
    changes = counted->changes;
  }
  if (reading_.load() != before) return std::nullopt;
  return SettledChanges{id_, changes};
}

void InotifyWatcher::count_change(const fs::path& path) {
  for (auto& counted : counted_) {
    if (within_reach(path, counted.folder, counted.depth)) ++counted.changes;
  }
}

void InotifyWatcher::count_unwatched(const fs::path& folder) {
  if (std::find(unwatched_.begin(), unwatched_.end(), folder) == unwatched_.end()) unwatched_.push_back(folder);
  for (auto& counted : counted_) counted.blind = counted.blind || within_reach(folder, counted.folder, counted.depth);
}

bool InotifyWatcher::add_one(const fs::path& folder) {
  if (options_.skip_folder && options_.skip_folder(folder)) {
    count_unwatched(folder);
    return false;
  }
  const int descriptor = ::inotify_add_watch(inotify_fd_, folder.c_str(), kFolderEvents);
  if (descriptor < 0) {
    // A folder gone before its watch was set is reported by its parent's watch.
    if (errno != ENOENT && errno != ENOTDIR) count_unwatched(folder);
    return false;
  }
  watches_[descriptor] = folder;
  return true;
}

// Watches every folder below `folder` that the filter allows; with `found`,
// also lists what is already there, since it appeared before its watch did.
void InotifyWatcher::add_tree(const fs::path& folder, std::vector<fs::path>* found) {
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  const std::function<bool(const fs::path&)> add = [this](const fs::path& below) { return add_one(below); };
  TreeWalk walk{found, add, std::nullopt};
  struct stat status {};
  if (links_count_subfolders(dir_fd) && ::fstat(dir_fd, &status) == 0) walk.counted_device = status.st_dev;
  walk_below(dir_fd, folder, walk);
}

void InotifyWatcher::forget_below(const fs::path& folder) {
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (is_below_or_same(it->second, folder)) {
      ::inotify_rm_watch(inotify_fd_, it->first);
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
}

void InotifyWatcher::run() {
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd descriptors[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    if (::poll(descriptors, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (descriptors[1].revents != 0) return;
    for (;;) {
      reading_.fetch_add(1);
      const long length = ::read(inotify_fd_, buffer, sizeof buffer);
      if (length > 0) handle_events(buffer, length);
      reading_.fetch_add(1);
      if (length <= 0) break;
    }
  }
}

void InotifyWatcher::handle_events(const char* buffer, long length) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  for (long offset = 0; offset < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
    offset += static_cast<long>(sizeof(inotify_event) + event->len);

    if (event->mask & IN_Q_OVERFLOW) {
      for (auto& counted : counted_) ++counted.changes;
      if (options_.recursive) add_tree(root_, nullptr);
      channel_->send({ChangeKind::other, {root_}, true});
      continue;
    }
    auto watched = watches_.find(event->wd);
    if (watched == watches_.end()) continue;
    if (event->mask & IN_IGNORED) {
      watches_.erase(watched);
      continue;
    }
    const fs::path folder = watched->second;
    const bool named = event->len > 0 && event->name[0] != '\0';
    const fs::path path = named ? folder / event->name : folder;
    count_change(path);
    if ((event->mask & IN_DELETE_SELF) && folder != root_) continue;  // the parent reports it
    const bool is_folder = (event->mask & IN_ISDIR) != 0;

    if (is_folder && options_.recursive && named) {
      if (event->mask & (IN_DELETE | IN_MOVED_FROM)) forget_below(path);
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
        std::vector<fs::path> found;
        if (add_one(path)) add_tree(path, &found);
        channel_->send({kind_of(event->mask), {path}, false});
        if (!found.empty()) channel_->send({ChangeKind::create, std::move(found), false});
        continue;
      }
    }
    channel_->send({kind_of(event->mask), {path}, false});
  }
}

}  // namespace korvane::platform
