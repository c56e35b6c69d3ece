// A running file watcher as the application state holds it: the project's
// file watcher and the context-folder watcher both come behind this face.
#pragma once

namespace korvane::watcher {

class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  // Ends the watching; the state calls it once, right before destroying the watcher.
  virtual void stop() = 0;
};

}  // namespace korvane::watcher
