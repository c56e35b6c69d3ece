// config.yaml on disk: missing, unreadable and unparsable files, atomic writes, the
// settings other modules read, and the permission tiers failing closed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "store/config/config_file.h"
#include "store/config/permission_tiers.h"
#include "base/logging/log_capture.h"
#include "base/logging/pipeline.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

// Checks how config.yaml is read, defaulted, rewritten and refused, using a real folder for each
// test. A test puts raw text or a written config on disk, calls the readers on dir_ and compares
// values, error messages or the file's bytes. A missing file gives defaults, while one that exists
// but cannot be read or parsed is an error, which turns the permission tiers off. Cases that rest
// on permission bits are skipped for root, whom those bits do not stop.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("korvane-config-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    dir_ = root_ / ".korvane";
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have removed the file or taken away its permissions; the error_code overloads let
    // the cleanup go on without throwing.
    fs::permissions(dir_ / "config.yaml", fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  void put(const std::string& text) { std::ofstream(dir_ / "config.yaml", std::ios::binary) << text; }
  std::string get() {
    std::ifstream in(dir_ / "config.yaml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(ConfigFileTest, MissingFileReadsAsNotFoundAndLoadsDefaults) {
  // The plain reader reports the missing file; load_config turns that into defaults, and the
  // worktree assets stay unset because nothing is stored.
  EXPECT_EQ(read_config_file(dir_).error(), "config.yaml not found");
  EXPECT_EQ(*load_config(dir_), default_config());
  EXPECT_EQ(configured_completion_mode(dir_), "merge");
  EXPECT_EQ(stored_worktree_assets(dir_), std::nullopt);
}

TEST_F(ConfigFileTest, ParseAndReadFailuresCarryTheirPrefix) {
  put("korvane:\n  theme: dark\n");
  const auto error = load_config(dir_).error();
  EXPECT_TRUE(error.starts_with("Failed to parse config.yaml: ")) << error;
  EXPECT_NE(error.find("missing field `version`"), std::string::npos) << error;

  // The byte 0xff never occurs in UTF-8, and it is refused as a read failure, not as a parse
  // failure.
  put("korvane:\n  version: '1'\n  theme: \xff\n");
  EXPECT_EQ(read_config_file(dir_).error(), "Failed to read config.yaml: stream did not contain valid UTF-8");

  fs::remove(dir_ / "config.yaml");
  // A folder under the file's name exists but cannot be read as text, so it must not count as a
  // missing file.
  fs::create_directory(dir_ / "config.yaml");
  EXPECT_TRUE(read_config_file(dir_).error().starts_with("Failed to read config.yaml: "));
  fs::remove(dir_ / "config.yaml");

  if (::geteuid() != 0) {
    put(render_config_yaml(default_config()));
    fs::permissions(dir_ / "config.yaml", fs::perms::none);
    EXPECT_EQ(load_config(dir_).error(), "Failed to read config.yaml: Permission denied (os error 13)");
  }
}

// A file that cannot even be examined is not a missing one: the defaults would hide the
// builder's settings, so the load fails. A link loop fails the way a folder without
// search permission does, and also when the tests run as root.
TEST_F(ConfigFileTest, AFileThatCannotBeExaminedIsAReadFailureNotTheDefaults) {
  // The relative target is looked up in the link's own folder, so the link leads back to itself.
  fs::create_symlink("config.yaml", dir_ / "config.yaml");
  const std::string loop = "Failed to read config.yaml: Too many levels of symbolic links (os error 40)";
  const auto read = read_config_file(dir_);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), loop);
  const auto loaded = load_config(dir_);
  ASSERT_FALSE(loaded.has_value()) << "the defaults were given";
  EXPECT_EQ(loaded.error(), loop);
  // Removes the link itself; otherwise put below would try to open the loop and write nothing.
  fs::remove(dir_ / "config.yaml");

  if (::geteuid() != 0) {
    put(render_config_yaml(default_config()));
    // Without the execute bit the folder's entries cannot be looked up. The bits are restored
    // before the assertions, since a failed ASSERT leaves the test at once and TearDown could not
    // then delete the contents.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_write);
    const auto unsearchable = load_config(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_FALSE(unsearchable.has_value()) << "the defaults were given";
    EXPECT_EQ(unsearchable.error(), "Failed to read config.yaml: Permission denied (os error 13)");
  }
}

TEST_F(ConfigFileTest, WriteReplacesTheValuesAndReadsBack) {
  put("korvane:\n  version: '0'\n  # a comment\n  stray: 1\n");
  KorvaneConfig config = default_config();
  config.defaults->completion_mode = "pull_request";
  config.defaults->worktree_assets = TextList{".env"};
  ASSERT_TRUE(write_config_file(dir_, config).has_value());
  // The builder's comment and the key the program does not know stay in place.
  std::string expected = render_config_yaml(config);
  // A replace of length 0 inserts, so the two kept lines are expected just before theme, while the
  // stored version '0' gives way to the config's own.
  expected.replace(expected.find("  theme:"), 0, "  # a comment\n  stray: 1\n");
  EXPECT_EQ(get(), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary file left
  EXPECT_EQ(*load_config(dir_), config);
  EXPECT_EQ(configured_completion_mode(dir_), "pull_request");
  EXPECT_EQ(stored_worktree_assets(dir_), TextList{".env"});
}

TEST_F(ConfigFileTest, ResetWritesTheDefaultDocument) {
  put("korvane:\n  version: '9'\n  user:\n    github_handle: me\n");
  // A reset drops the stored version and handle, and returns the same config that it writes.
  EXPECT_EQ(*reset_config_file(dir_), default_config());
  EXPECT_EQ(get(), render_config_yaml(default_config()));
  EXPECT_FALSE(reset_config_file(root_ / "nowhere").has_value());
}

TEST_F(ConfigFileTest, WriteWithoutFolderFailsAndCreatesNothing) {
  const fs::path missing = root_ / "nowhere";
  EXPECT_EQ(write_config_file(missing, default_config()).error(),
            "Failed to write config.yaml: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(missing));
}

// A document every later read would refuse is never written: the file keeps what it
// held (the builder's handle with it) and the refusal carries the reader's message.
TEST_F(ConfigFileTest, AWriteTheReaderWouldRefuseLeavesTheFileAsItWas) {
  KorvaneConfig stored = default_config();
  stored.user = UserConfig{"octo"};
  ASSERT_TRUE(write_config_file(dir_, stored).has_value());
  const std::string before = get();

  nlohmann::json wide = nlohmann::json::array();
  // The bound is inclusive, so the list has 100,001 items and passes the 100,000 node limit by
  // itself.
  for (int i = 0; i <= 100000; ++i) wide.push_back(i);
  nlohmann::json deep = 1;
  // Each pass wraps the last value in one more array: [1], then [[1]], and so on to 200 levels.
  for (int i = 0; i < 200; ++i) deep = nlohmann::json::array({deep});
  for (const auto& [what, team, reader_says] : {std::tuple{"over 100,000 nodes", wide, "document too large"},
                                                std::tuple{"nested 200 deep", deep, "recursion limit exceeded"}}) {
    KorvaneConfig config = stored;
    config.team = team;
    // The reader is asked first, on the rendered document, so that its message can be expected
    // word for word after the write's own prefix.
    const auto reader = parse_config_yaml(render_config_yaml(config));
    ASSERT_FALSE(reader.has_value()) << what;
    EXPECT_NE(reader.error().find(reader_says), std::string::npos) << reader.error();
    const auto written = write_config_file(dir_, config);
    ASSERT_FALSE(written.has_value()) << what;
    EXPECT_EQ(written.error(), "Failed to write config.yaml: " + reader.error()) << what;
    EXPECT_EQ(get(), before) << what;
  }
  EXPECT_EQ(load_config(dir_)->user, UserConfig{"octo"});
}

// The mode as stored; only the caller that acts on it refuses a word it cannot act on.
TEST_F(ConfigFileTest, TheCompletionModeIsGivenAsStoredAndCheckedWhereItIsUsed) {
  EXPECT_EQ(*valid_completion_mode(dir_), "merge");  // no file
  put("korvane:\n  version: '1'\n  defaults:\n    completion_mode: ../../x\n");
  EXPECT_EQ(configured_completion_mode(dir_), "../../x");
  EXPECT_EQ(valid_completion_mode(dir_).error(),
            "Invalid defaults.completion_mode: \"../../x\". Must be \"merge\" or \"pull_request\"");
  // An empty word is a stored value, not a missing one: it is returned as it is and then refused,
  // while the empty defaults section below gives merge.
  put("korvane:\n  version: '1'\n  defaults:\n    completion_mode: ''\n");
  EXPECT_EQ(configured_completion_mode(dir_), "");
  EXPECT_FALSE(valid_completion_mode(dir_).has_value());
  put("korvane:\n  version: '1'\n  defaults: {}\n");
  EXPECT_EQ(*valid_completion_mode(dir_), "merge");
  put("korvane:\n  version: '1'\n  defaults:\n    completion_mode: pull_request\n");
  EXPECT_EQ(*valid_completion_mode(dir_), "pull_request");
}

TEST_F(ConfigFileTest, PermissionTiersFailClosed) {
  // This thread's log events go to the capture while scoped lives, so the test can count them.
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);

  const PermissionTiers all{true, true, true};
  const PermissionTiers none{false, false, false};
  EXPECT_EQ(configured_permission_tiers(dir_), all);  // no file
  put("korvane:\n  version: '1'\n");
  EXPECT_EQ(configured_permission_tiers(dir_), all);  // no section
  // Tiers that the section does not mention stay on, so only the second turns false.
  put("korvane:\n  version: '1'\n  permissions:\n    tier2_scoped_filesystem: false\n");
  EXPECT_EQ(configured_permission_tiers(dir_), (PermissionTiers{true, false, true}));
  // No file, no section and a partial section are normal and log nothing, so the two events
  // counted at the end come from the two broken files.
  EXPECT_TRUE(capture->events().empty());

  // A merge-conflicted file must not grant anything.
  put("korvane:\n  version: '1'\n<<<<<<< HEAD\n  permissions: {}\n=======\n>>>>>>> theirs\n");
  EXPECT_EQ(configured_permission_tiers(dir_), none);
  // The repeated key is given as false and then true; neither value wins, the parse fails and all
  // three tiers go off.
  put("korvane:\n  version: '1'\n  permissions:\n    tier1_read_inspections: false\n"
      "    tier1_read_inspections: true\n");
  EXPECT_EQ(configured_permission_tiers(dir_), none);
  const auto events = capture->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, logging::Level::Warn);
  EXPECT_TRUE(events[1].field("error")->starts_with("Failed to parse config.yaml: "));
}

}  // namespace
}  // namespace korvane::config
