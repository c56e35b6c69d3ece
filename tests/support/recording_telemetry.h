// An analytics client for tests that keeps every captured event in order.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/telemetry/telemetry.h"

namespace korvane::support {

// Captured events are appended under a mutex, and the readers hand out copies, so a test can
// inspect a result while other threads go on capturing. The restricted flag is only stored for the
// test to read back; capture does not consult it, so events sent while restricted are listed as
// well.
class RecordingTelemetry : public telemetry::TelemetryClient {
 public:
  explicit RecordingTelemetry(std::filesystem::path user_folder) : user_folder_(std::move(user_folder)) {}
  // Needs no lock, since the folder is set in the constructor and not changed afterwards.
  std::filesystem::path user_folder() const override { return user_folder_; }
  std::string distinct_id() const override { return "recording-distinct-id"; }
  void set_restricted(bool restricted) override {
    std::lock_guard held(mutex_);
    restricted_ = restricted;
  }
  bool restricted() const {
    std::lock_guard held(mutex_);
    return restricted_;
  }
  void capture(std::string_view event, const nlohmann::json& properties) override {
    std::lock_guard held(mutex_);
    events_.emplace_back(std::string(event), properties);
  }

  // Every event so far: (name, properties).
  std::vector<std::pair<std::string, nlohmann::json>> events() const {
    std::lock_guard held(mutex_);
    return events_;
  }
  // The properties of every event of that name, in order.
  std::vector<nlohmann::json> of(std::string_view event) const {
    // Holds the lock for the whole search, as a capture could reallocate the vector; an unknown
    // name gives an empty result.
    std::lock_guard held(mutex_);
    std::vector<nlohmann::json> found;
    for (const auto& [name, properties] : events_) {
      if (name == event) found.push_back(properties);
    }
    return found;
  }

 private:
  std::filesystem::path user_folder_;
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  bool restricted_ = false;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

}  // namespace korvane::support
