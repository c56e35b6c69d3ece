// Installing the status-line helper from beside the executable into the
// application-data folder, falling back to an earlier copy.
#include "agents/settings/statusline_install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/build_paths.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::agent_settings {
namespace {

namespace fs = std::filesystem;

// The folder "app" plays the place where the program is installed. data_ is a path that SetUp does
// not create, so the installation has to make it, and executable_ is a path with no file behind
// it.
class StatuslineInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = temp_.path() / "data";
    fs::create_directories(temp_.path() / "app");
    executable_ = temp_.path() / "app" / "korvane";
  }
  // Writes the helper beside the executable with the execute permission set. A second call
  // replaces the content, as a newer installation would.
  void ship_helper(const std::string& content) {
    support::write_text(temp_.path() / "app" / "korvane-statusline", content);
    fs::permissions(temp_.path() / "app" / "korvane-statusline",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  fs::path target() const { return data_ / "bin" / "korvane-statusline"; }
  // Lists everything in the bin folder, so a temporary file left behind by a copy would show up
  // next to the helper.
  std::vector<std::string> bin_listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_ / "bin")) names.push_back(entry.path().filename().string());
    return names;
  }

  support::TempFolder temp_;
  fs::path data_, executable_;
};

TEST_F(StatuslineInstall, TheFirstStartCopiesTheHelperAndEveryStartCopiesItAgain) {
  ship_helper("#!/bin/sh\necho one\n");
  auto installed = install_statusline_helper_into(data_, executable_);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, target());
  EXPECT_EQ(support::read_text(target()), "#!/bin/sh\necho one\n");
  // The copy must stay executable, or it could not be run as a command.
  EXPECT_NE(fs::status(target()).permissions() & fs::perms::owner_exec, fs::perms::none);

  // The helper changes while a copy is already in place. The second start has to replace it, not
  // keep it because it exists.
  ship_helper("#!/bin/sh\necho two\n");
  ASSERT_TRUE(install_statusline_helper_into(data_, executable_));
  EXPECT_EQ(support::read_text(target()), "#!/bin/sh\necho two\n");
  EXPECT_EQ(bin_listing(), std::vector<std::string>{"korvane-statusline"});
}

TEST_F(StatuslineInstall, WithoutAHelperBesideTheExecutableAnEarlierCopyIsUsed) {
  // There is no helper to copy and no earlier copy yet, so the call fails. The earlier copy is
  // written further down for this reason.
  auto missing = install_statusline_helper_into(data_, executable_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "bundled korvane-statusline helper not found next to the executable");
  // An unknown executable path is treated like a missing helper.
  EXPECT_FALSE(install_statusline_helper_into(data_, std::nullopt));

  // With a copy in place the same two calls succeed and return its path, and its content is left
  // alone.
  support::write_text(target(), "earlier");
  EXPECT_EQ(install_statusline_helper_into(data_, executable_), target());
  EXPECT_EQ(install_statusline_helper_into(data_, std::nullopt), target());
  EXPECT_EQ(support::read_text(target()), "earlier");
}

TEST_F(StatuslineInstall, AFailedCopyLeavesNoTemporaryFileBehind) {
  ship_helper("#!/bin/sh\n");
  fs::create_directories(target() / "in-the-way");  // a folder where the copy belongs: the rename fails
  auto installed = install_statusline_helper_into(data_, executable_);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().starts_with("Failed to install statusline helper: ")) << installed.error();
  // The one name left is the folder that blocked the copy.
  EXPECT_EQ(bin_listing(), std::vector<std::string>{"korvane-statusline"});
}

TEST_F(StatuslineInstall, TheBuiltHelperIsInstalledFromBesideTheBuiltProgram) {
  // Uses the real build output, so this also checks that the build puts the helper beside the
  // program under the expected name.
  const fs::path built = fs::path(support::build_bin_dir()) / "korvane";
  auto installed = install_statusline_helper_into(data_, built);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(fs::file_size(*installed), fs::file_size(built.parent_path() / "korvane-statusline"));
}

}  // namespace
}  // namespace korvane::agent_settings
