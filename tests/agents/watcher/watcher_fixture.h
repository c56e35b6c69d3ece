// A temporary project folder and an in-process event loop for the watcher tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/test_loop.h"

namespace korvane::watcher {

class WatcherFixture : public testing::Test {
 protected:
  using Delivery = TestLoop::Delivery;

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-watch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    loop_ = std::make_shared<TestLoop>();
  }
  void TearDown() override {
    loop_->close();
    std::filesystem::remove_all(root_);
  }

  void write(const std::filesystem::path& relative, const std::string& text) {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }

  // Makes a change of `path` that the watcher under test will see.
  using Mark = std::function<void(const std::filesystem::path& path)>;
  static Mark mark_on_disk() {
    return [](const std::filesystem::path& path) { std::ofstream(path) << "mark"; };
  }

  // The deliveries once `done` holds for them (or after twenty seconds, a
  // safety net only a lost delivery reaches), with every late one the changes
  // before could still bring: `mark` changes a file of the root's own after
  // them, twice, each waited for until delivered. Notices come in order, so the
  // first mark's batch holds whatever came late, and the second's batch comes
  // after all of that batch's deliveries. The deliveries of the marks alone are
  // left out; a late change that shared a batch with a mark keeps it in.
  std::vector<Delivery> deliveries_when(const std::function<bool(const std::vector<Delivery>&)>& done,
                                        const Mark& mark) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto wait = [&](const std::function<bool()>& until) {
      while (!until() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    wait([&] { return done(without_marks(loop_->deliveries())); });
    for (int round = 0; round < 2; ++round) {
      const std::filesystem::path path = root_ / ("mark-" + std::to_string(marks_.size()));
      marks_.push_back(path.string());
      mark(path);
      wait([&] { return delivered(loop_->deliveries(), path.string()); });
      EXPECT_TRUE(delivered(loop_->deliveries(), path.string())) << "the mark " << path << " was never delivered";
    }
    loop_->wait_idle();
    return without_marks(loop_->deliveries());
  }

  static std::size_t count(const std::vector<Delivery>& deliveries, const std::string& event) {
    std::size_t n = 0;
    for (const auto& delivery : deliveries) n += delivery.event == event ? 1 : 0;
    return n;
  }

  static const Delivery* find(const std::vector<Delivery>& deliveries, const std::string& event) {
    for (const auto& delivery : deliveries) {
      if (delivery.event == event) return &delivery;
    }
    return nullptr;
  }

  std::filesystem::path root_;
  std::shared_ptr<TestLoop> loop_;

 private:
  static std::vector<std::string> paths_of(const Delivery& delivery) {
    if (delivery.event != "fs:repo-changed") return {};
    return nlohmann::json::parse(delivery.payload_json).at("paths").get<std::vector<std::string>>();
  }
  static bool delivered(const std::vector<Delivery>& deliveries, const std::string& mark) {
    return std::any_of(deliveries.begin(), deliveries.end(), [&](const Delivery& delivery) {
      const auto paths = paths_of(delivery);
      return std::find(paths.begin(), paths.end(), mark) != paths.end();
    });
  }
  std::vector<Delivery> without_marks(std::vector<Delivery> deliveries) const {
    std::erase_if(deliveries, [&](const Delivery& delivery) {
      const auto paths = paths_of(delivery);
      return !paths.empty() && std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return std::find(marks_.begin(), marks_.end(), path) != marks_.end();
      });
    });
    return deliveries;
  }

  std::vector<std::string> marks_;
};

}  // namespace korvane::watcher
