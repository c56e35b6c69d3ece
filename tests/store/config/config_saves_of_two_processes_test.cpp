// Two korvane processes saving settings on one project: each save lays only its own
// change over config.yaml as it stands, under the file's keyed lock, so of 40 saves of
// one list and 40 of another, made at once or one process after the other, every one
// is kept, and so is the builder's comment.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "store/config/config_file.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

constexpr int kEach = 40;

TextList numbered(const std::string& list) {
  TextList items;
  for (int i = 0; i < kEach; ++i) items.push_back(list + "-" + std::to_string(i));
  return items;
}

class ConfigSavesOfTwoProcesses : public ::testing::TestWithParam<bool> {
 protected:
  fs::path korvane_dir() const { return folder_.path() / ".korvane"; }

  std::optional<Result<platform::ProcessResult>> save(const std::string& list, const fs::path& start) {
    return platform::run_process({.program = support::build_bin_dir() + "/config_save_writer",
                                  .args = {korvane_dir().string(), list, std::to_string(kEach), start.string()},
                                  .time_limit = std::chrono::milliseconds(120000)});
  }

  support::TempFolder folder_;
  const support::ScopedEnv home_{"HOME", folder_.path().string()};  // the per-user lock folder
};

TEST_P(ConfigSavesOfTwoProcesses, EverySaveOfEachIsKept) {
  const bool at_once = GetParam();
  support::write_text(korvane_dir() / "config.yaml", "# Ask Dana first.\nkorvane:\n  version: '1.0'\n  theme: dark\n");
  const fs::path start = folder_.path() / "start";
  std::optional<Result<platform::ProcessResult>> results[2];
  const char* const lists[] = {"assets", "focus"};
  if (at_once) {
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) writers[w] = std::thread([&, w] { results[w] = save(lists[w], start); });
    std::ofstream(start) << "go";
    for (auto& writer : writers) writer.join();
  } else {
    std::ofstream(start) << "go";
    for (int w = 0; w < 2; ++w) results[w] = save(lists[w], start);
  }
  for (const auto& result : results) {
    ASSERT_TRUE(result && result->has_value());
    EXPECT_TRUE((*result)->success()) << (*result)->err;
  }

  auto stored = read_config_file(korvane_dir());
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_TRUE(stored->korvane.defaults && stored->korvane.agents && stored->korvane.agents->architect);
  EXPECT_EQ(stored->korvane.defaults->worktree_assets, numbered("assets"));
  EXPECT_EQ(stored->korvane.agents->architect->focus_areas, numbered("focus"));
  EXPECT_TRUE(support::read_text(korvane_dir() / "config.yaml").starts_with("# Ask Dana first.\n"));
}

INSTANTIATE_TEST_SUITE_P(Starts, ConfigSavesOfTwoProcesses, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AtOnce" : "OneAfterTheOther"; });

}  // namespace
}  // namespace korvane::config
