// The batches the watcher threads gather between quiet periods: the project
// batch sorts changed paths into task metadata, repository files and presence
// files; the context batch keeps the reading files to ingest.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/gitignore/gitignore_matcher.h"
#include "platform/watcher_inotify.h"

namespace korvane::watcher {

// The three folders the project batch sorts by.
struct ProjectFolders {
  std::filesystem::path sessions;  // <root>/.korvane/sessions
  std::filesystem::path korvane;   // <root>/.korvane
  std::filesystem::path root;

  static ProjectFolders of_root(const std::filesystem::path& root);
};

// "remove", "create", "modify" or "other" (any and other kinds); none for access.
std::optional<std::string> kind_text(platform::ChangeKind kind);

// A named event with its JSON payload text, ready to emit.
struct PendingEvent {
  std::string event;
  std::string payload_json;
};

class ProjectBatch {
 public:
  ProjectBatch(ProjectFolders folders, std::shared_ptr<const gitignore::GitignoreMatcher> matcher);

  void add(const platform::ChangeNotice& notice);
  bool empty() const { return korvane_.paths.empty() && repo_.paths.empty() && presence_.empty(); }
  bool has_presence_changes() const { return !presence_.empty(); }
  bool has_korvane_changes() const { return !korvane_.paths.empty(); }
  // Whether the port file (`.korvane/.mcp-port`) may have changed or gone.
  bool has_port_file_change() const { return port_file_; }

  // `fs:korvane-changed` and `fs:repo-changed` for the non-empty sets, in
  // that order; the presence set is the caller's to answer. Clears the batch.
  std::vector<PendingEvent> take_file_events();

  const ProjectFolders& folders() const { return folders_; }

 private:
  struct KindedSet {
    std::set<std::filesystem::path> paths;
    std::optional<std::string> kind;
    void add(const std::filesystem::path& path, const std::string& kind_text);
  };

  bool ignored(const std::filesystem::path& path) const;

  ProjectFolders folders_;
  std::shared_ptr<const gitignore::GitignoreMatcher> matcher_;
  KindedSet korvane_;
  KindedSet repo_;
  std::set<std::filesystem::path> presence_;
  bool port_file_ = false;
};

// The `fs:peer-presence-changed` payload around a compact JSON array of peers.
std::string presence_snapshot_json(std::string_view peers_json);

class ContextBatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps created or modified files whose extension is exactly "json"; the
  // first file kept since the last take starts the batch's age at `now`.
  void add(const platform::ChangeNotice& notice, Clock::time_point now = Clock::now());
  bool empty() const { return files_.empty(); }
  // When the oldest file kept was added; meaningful only when not empty.
  Clock::time_point oldest() const { return oldest_; }
  std::vector<std::filesystem::path> take();

 private:
  std::set<std::filesystem::path> files_;
  Clock::time_point oldest_{};
};

}  // namespace korvane::watcher
