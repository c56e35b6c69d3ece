// A temporary project folder and an in-process event loop for the watcher tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

  // The deliveries once `done` holds for them (or after twenty seconds, a
  // safety net only a lost delivery reaches), then after a further quiet
  // period so that late extra events would show.
  std::vector<Delivery> deliveries_when(const std::function<bool(const std::vector<Delivery>&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(loop_->deliveries()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    loop_->wait_idle();
    return loop_->deliveries();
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
};

}  // namespace korvane::watcher
