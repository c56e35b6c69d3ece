// An analytics client that keeps what it was given.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "telemetry/telemetry.h"

namespace korvane::telemetry::testing {

// Appends captured events to a list in call order and hands out a copy of it, both under one
// mutex, so a test can inspect events while other threads still capture.
class RecordingClient : public TelemetryClient {
 public:
  explicit RecordingClient(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void capture(std::string_view event, const nlohmann::json& properties) override {
    std::lock_guard held(mutex_);
    events_.emplace_back(std::string(event), properties);
  }
  std::filesystem::path user_folder() const override { return folder_; }
  std::vector<std::pair<std::string, nlohmann::json>> events() const {
    std::lock_guard held(mutex_);
    return events_;
  }

 private:
  std::filesystem::path folder_;
  // Mutable because the const events() has to lock it too.
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

}  // namespace korvane::telemetry::testing
