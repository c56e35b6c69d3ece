// Marks for tests of the context folder's watcher that show a read did NOT
// happen: reading files of their own, written after the changes under test and
// waited for until the ingest hook saw them. The folder's notices come in
// order, so once a mark is read every notice before it has been taken; the
// second mark falls in a batch after the first one's, which may have carried a
// late change of the file under test and ingests its files in any order.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "support/session_processes.h"

namespace korvane::support {

class ReadingMarks {
 public:
  explicit ReadingMarks(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // For the ingest hook: whether `file` is one of the marks, noted as read.
  bool read(const std::filesystem::path& file) {
    if (!file.filename().string().starts_with(kPrefix)) return false;
    std::lock_guard held(mutex_);
    read_.insert(file.filename().string());
    return true;
  }

  // Writes a mark and waits until it was read, twice: every read that the
  // changes made before could bring has then happened. Whether both were read.
  bool settle() {
    for (int round = 0; round < 2; ++round) {
      const std::string name = kPrefix + std::to_string(made_++) + ".json";
      std::ofstream(folder_ / name) << "{}";
      if (!eventually([&] { return was_read(name); })) return false;
    }
    return true;
  }

 private:
  static constexpr const char* kPrefix = "mark-";

  bool was_read(const std::string& name) {
    std::lock_guard held(mutex_);
    return read_.contains(name);
  }

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::set<std::string> read_;
  int made_ = 0;
};

}  // namespace korvane::support
