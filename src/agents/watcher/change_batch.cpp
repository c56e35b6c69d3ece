// Sorting and coalescing of change notices; a path changed many times in one
// batch is listed once, under the strongest kind seen; the atomic writer's
// temporary files are left out.
#include "agents/watcher/change_batch.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "agents/watcher/affected_tasks.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;

int rank(const std::string& kind) {
  if (kind == "remove") return 3;
  if (kind == "create") return 2;
  if (kind == "modify") return 1;
  return 0;
}

nlohmann::ordered_json path_list(const std::set<fs::path>& paths) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& path : paths) list.push_back(sanitize_utf8(path.string()));
  return list;
}

}  // namespace

ProjectFolders ProjectFolders::of_root(const fs::path& root) {
  return {root / ".korvane" / "sessions", root / ".korvane", root};
}

std::optional<std::string> kind_text(platform::ChangeKind kind) {
  switch (kind) {
    case platform::ChangeKind::access: return std::nullopt;
    case platform::ChangeKind::create: return "create";
    case platform::ChangeKind::modify: return "modify";
    case platform::ChangeKind::remove: return "remove";
    case platform::ChangeKind::any:
    case platform::ChangeKind::other: return "other";
  }
  return "other";
}

ProjectBatch::ProjectBatch(ProjectFolders folders, std::shared_ptr<const gitignore::GitignoreMatcher> matcher)
    : folders_(std::move(folders)), matcher_(std::move(matcher)) {}

void ProjectBatch::KindedSet::add(const fs::path& path, const std::string& text) {
  paths.insert(path);
  if (!kind || rank(text) > rank(*kind)) kind = text;
}

bool ProjectBatch::ignored(const fs::path& path) const {
  if (!matcher_) return false;
  std::error_code error;
  const bool is_dir = fs::is_directory(path, error);  // unreadable: a file
  return matcher_->is_ignored(path, is_dir && !error);
}

void ProjectBatch::add(const platform::ChangeNotice& notice) {
  if (notice.rescan) {
    // Notices were lost: ask for everything to be looked at again.
    presence_.insert(folders_.sessions);
    korvane_.add(folders_.korvane, "other");
    repo_.add(folders_.root, "other");
    port_file_ = true;
    return;
  }
  const auto kind = kind_text(notice.kind);
  if (!kind) return;
  for (const auto& path : notice.paths) {
    // The atomic writer's own temporary files come and go within one write; the
    // rename that ends it is the change (a "modify" of a file that existed).
    if (is_atomic_write_temporary(path.filename().string())) continue;
    // The agents' kept terminal output is rewritten every few seconds and tells no one's presence.
    if (is_within(path, folders_.sessions / "output")) continue;
    if (is_within(path, folders_.sessions)) {
      presence_.insert(path);
    } else if (is_within(path, folders_.korvane)) {
      korvane_.add(path, *kind);
      port_file_ = port_file_ || path == folders_.korvane / ".mcp-port";
    } else if (is_within(path, folders_.root / ".git")) {
      continue;
    } else if (ignored(path)) {
      continue;
    } else {
      repo_.add(path, *kind);
    }
  }
}

std::vector<PendingEvent> ProjectBatch::take_file_events() {
  std::vector<PendingEvent> events;
  if (!korvane_.paths.empty()) {
    nlohmann::ordered_json payload;
    payload["paths"] = path_list(korvane_.paths);
    payload["kind"] = korvane_.kind.value_or("other");
    const std::vector<fs::path> paths(korvane_.paths.begin(), korvane_.paths.end());
    if (auto ids = affected_task_ids(paths, folders_.korvane)) payload["affectedTaskIds"] = *ids;
    events.push_back({"fs:korvane-changed", codec::to_compact_json(payload)});
  }
  if (!repo_.paths.empty()) {
    nlohmann::ordered_json payload;
    payload["paths"] = path_list(repo_.paths);
    payload["kind"] = repo_.kind.value_or("other");
    events.push_back({"fs:repo-changed", codec::to_compact_json(payload)});
  }
  korvane_ = {};
  repo_ = {};
  presence_.clear();
  port_file_ = false;
  return events;
}

std::string presence_snapshot_json(std::string_view peers_json) {
  return "{\"peers\":" + std::string(peers_json.empty() ? "[]" : peers_json) + "}";
}

void ContextBatch::add(const platform::ChangeNotice& notice, Clock::time_point now) {
  if (notice.kind != platform::ChangeKind::create && notice.kind != platform::ChangeKind::modify) return;
  for (const auto& path : notice.paths) {
    if (path.extension() != ".json") continue;
    if (files_.empty()) oldest_ = now;
    files_.insert(path);
  }
}

std::vector<fs::path> ContextBatch::take() {
  std::vector<fs::path> files(files_.begin(), files_.end());
  files_.clear();
  return files;
}

}  // namespace korvane::watcher
