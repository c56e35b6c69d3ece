// A temporary context folder and a real application state behind a headless
// shell that records what the gauge emits.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/temp_folder.h"

namespace korvane::context_gauge {

class GaugeFixture : public ::testing::Test {
 protected:
  support::TempFolder temp_;
  std::filesystem::path folder_ = temp_.path() / "context";
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);

  void SetUp() override { std::filesystem::create_directories(folder_); }
};

}  // namespace korvane::context_gauge
