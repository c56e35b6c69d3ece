// Every terminal session of these tests is led by the session reaper, as in the application.
#include <gtest/gtest.h>

#include "platform/containment/session_containment.h"
#include "support/build_paths.h"

namespace {

class ReaperEverywhere : public ::testing::Environment {
 public:
  void SetUp() override {
    korvane::platform::use_session_reaper(
        korvane::platform::SessionReaperSetup{.launcher = korvane::support::build_bin_dir() + "/korvane"});
  }
  void TearDown() override { korvane::platform::use_session_reaper(std::nullopt); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new ReaperEverywhere);

}  // namespace
