// The installed paths of a run: each keeps its first value, every copy of the
// services sees what the setup hook set through one of them, and a second run's
// services start with none.
#include "store/app_services/installed_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/app_services/services.h"

namespace korvane::app_services {
namespace {

namespace fs = std::filesystem;

TEST(InstalledPaths, EachKeepsItsFirstValueAndIsSharedByTheCopiesOfItsServices) {
  Services services;
  const Services copy = services;
  EXPECT_TRUE(services.installed->statusline_helper.set("/data/bin/korvane-statusline"));
  EXPECT_FALSE(copy.installed->statusline_helper.set("/elsewhere"));
  EXPECT_EQ(copy.installed->statusline_helper.get(), fs::path("/data/bin/korvane-statusline"));

  EXPECT_TRUE(copy.installed->context_drop_dir.set("/data/context"));
  EXPECT_FALSE(services.installed->context_drop_dir.set("/other"));
  EXPECT_EQ(services.installed->context_drop_dir.get(), fs::path("/data/context"));

  const Services another_run;
  EXPECT_FALSE(another_run.installed->statusline_helper.get());
  EXPECT_FALSE(another_run.installed->context_drop_dir.get());
  EXPECT_FALSE(another_run.installed->guard_executable.get());
}

}  // namespace
}  // namespace korvane::app_services
