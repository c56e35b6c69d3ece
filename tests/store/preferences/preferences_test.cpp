// Loading and saving preferences.yaml with real files in a temporary folder.
#include "store/preferences/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/atomic_file.h"
#include "support/file_size_limit.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Exercises load_preferences and save_preferences against real files, with a new folder for each
// test. A test puts bytes, or something that is no regular file, at root_/preferences.yaml and
// then loads or saves there. A load has no way to report an error: a file it cannot use must
// compare equal to a default Preferences. A save returns either success or a message naming the
// step that failed, and the tests pin both that text and what is left on disk.
class PreferencesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a mutable string,
    // and root_ is taken from it only after the call.
    std::string pattern = (fs::path(::testing::TempDir()) / "korvane-preferences-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Removing entries needs write and search rights on the folder itself, so these come back
    // first. The error_code overloads keep a cleanup failure from throwing out of TearDown.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  fs::path file() const { return root_ / "preferences.yaml"; }

  // Binary mode keeps "\r\n" and stray bytes as given. The stream truncates any earlier file and
  // closes on return, so a following load sees exactly this text.
  void write(const std::string& text) const {
    std::ofstream out(file(), std::ios::binary);
    out << text;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path root_;
};

TEST_F(PreferencesFile, LoadFallsBackToDefaults) {
  const Preferences defaults;
  EXPECT_EQ(load_preferences(root_), defaults) << "no file";
  EXPECT_EQ(load_preferences(root_ / "missing" / "folder"), defaults) << "no folder";

  // Several rows hold a valid "mode: minimal", so a result of "standard" shows that nothing is
  // taken over from a refused text.
  const std::string fallbacks[] = {
      "",                                         // empty file
      "# only a comment\n",                       // no document
      "mode: minimal\nmode: minimal\n",           // a key twice
      "mode: minimal\nsession_recording: yes\n",  // wrong kind: the whole record is refused
      "mode: minimal\n---\nmode: minimal\n",      // two documents
      "mode: [minimal\n",                         // not YAML
      "}{ not: yaml",                             // not YAML
      "mode: min\xFFimal\n",                      // not UTF-8
      "- mode\n- minimal\n",                      // not a mapping
  };
  for (const auto& text : fallbacks) {
    write(text);
    EXPECT_EQ(load_preferences(root_), defaults) << text;
  }
}

TEST_F(PreferencesFile, LoadReadsTheFile) {
  struct Case {
    std::string text;
    Preferences expected;
  };
  // Here the text is accepted and each absent key takes its own default: "mode: minimal" alone
  // gives {"minimal", true}. The sessionRecording row is an unknown key, so its false has no
  // effect.
  const Case cases[] = {
      {"mode: minimal\n", {"minimal", true}},
      {"sessionRecording: false\n", {"standard", true}},
      {"mode: minimal\nsession_recording: false\n", {"minimal", false}},
      {"mode: 5\n", {"5", true}},
      {"\xEF\xBB\xBFmode: minimal\r\nsession_recording: false\r\n", {"minimal", false}},
      {"team: [a, {b: c}]\nmode: minimal\n", {"minimal", true}},
  };
  for (const auto& c : cases) {
    write(c.text);
    EXPECT_EQ(load_preferences(root_), c.expected) << c.text;
  }
}

TEST_F(PreferencesFile, LoadIgnoresWhatIsNotARegularFile) {
  // A folder can be opened on POSIX systems but not read as text, so this case differs from a
  // missing file.
  fs::create_directory(file());
  EXPECT_EQ(load_preferences(root_), Preferences{});
  fs::remove(file());
  // A FIFO would block a plain open until a writer came; it must give the defaults at once.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_EQ(load_preferences(root_), Preferences{});
}

TEST_F(PreferencesFile, LoadIgnoresAnUnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  write("mode: minimal\n");
  // Only the file loses its rights. TearDown can still delete it, because unlinking depends on the
  // folder's rights.
  fs::permissions(file(), fs::perms::none);
  EXPECT_EQ(load_preferences(root_), Preferences{});
}

TEST_F(PreferencesFile, SaveWritesTheCanonicalFileCreatingFolders) {
  const fs::path dir = root_ / "home" / ".korvane";
  // Under umask 022 a folder made with the usual mode would end up as 0755, so the owner-only
  // check below cannot pass by luck of the caller's umask.
  const mode_t old_umask = ::umask(022);
  ASSERT_TRUE(save_preferences({}, dir).has_value());
  ::umask(old_umask);
  EXPECT_EQ(read(dir / "preferences.yaml"), "mode: standard\nsession_recording: true\n");
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);  // the per-user folder is private

  ASSERT_TRUE(save_preferences({"minimal", false}, dir).has_value());
  EXPECT_EQ(read(dir / "preferences.yaml"), "mode: minimal\nsession_recording: false\n");
  EXPECT_EQ(load_preferences(dir), (Preferences{"minimal", false}));
  EXPECT_FALSE(fs::exists(dir / "preferences.yaml.tmp"));
}

TEST_F(PreferencesFile, SaveReplacesTheFileReadableByTheUserOnly) {
  write("mode: minimal\nsession_recording: false\nextra: kept?\n# comment\n");
  // Starts from a file others can read, so that the 0600 expected at the end must come from the
  // save and not from the file it replaces.
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  const fs::file_status before = fs::status(file());
  ASSERT_EQ(before.permissions() & fs::perms::all, fs::perms(0644));

  // Preferences holds only the mode and the switch, so the extra key and the comment are lost when
  // the loaded record is written back.
  const Preferences loaded = load_preferences(root_);
  ASSERT_TRUE(save_preferences(loaded, root_).has_value());
  EXPECT_EQ(read(file()), "mode: minimal\nsession_recording: false\n");
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PreferencesFile, SaveKeepsAnyModeReadableAsTheSameText) {
  // Written plainly, many of these would read as another kind or break the mapping. The switch is
  // false throughout, so a load that fell back to the defaults, where it is true, could not pass.
  for (const std::string mode : {"yes", "", "null", "0777", "a: b", "- x", "two\nlines", "caf\xC3\xA9"}) {
    ASSERT_TRUE(save_preferences({mode, false}, root_).has_value()) << mode;
    EXPECT_EQ(load_preferences(root_), (Preferences{mode, false})) << read(file());
  }
}

TEST_F(PreferencesFile, SaveReportsTheFailingStep) {
  // The folder's place is taken by a file.
  const fs::path blocked = root_ / "blocked";
  // The unnamed stream closes at the end of the statement, leaving a regular file where a parent
  // folder is needed; hence error 20.
  std::ofstream(blocked) << "x";
  auto created = save_preferences({}, blocked / "sub");
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "Failed to create " + (blocked / "sub").string() + ": Not a directory (os error 20)");

  // The temporary file cannot be written.
  const auto written = [&] {
    // The limit lives only inside the lambda, so it covers this one save. The result is built
    // before no_writes is destroyed.
    const support::FileSizeLimit no_writes(0);
    return save_preferences({}, root_);
  }();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Failed to write preferences.yaml: File too large (os error 27)");

  // The old file cannot be replaced; it is left as it was.
  fs::create_directories(file() / "inside");
  // A file cannot be renamed over a folder, so this save gets past writing its temporary file and
  // fails at the last step. Only the message's prefix is compared, leaving the system's reason
  // open.
  auto renamed = save_preferences({}, root_);
  ASSERT_FALSE(renamed.has_value());
  EXPECT_TRUE(renamed.error().starts_with("Failed to atomically rename preferences.yaml: ")) << renamed.error();
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
  // Looks at the folder after both the failed write and the failed rename: neither may leave a
  // temporary file behind.
  for (const auto& entry : fs::directory_iterator(root_)) {
    EXPECT_FALSE(is_atomic_write_temporary(entry.path().filename().string())) << entry.path();
  }
}

}  // namespace
}  // namespace korvane
