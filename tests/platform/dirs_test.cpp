// User folder lookup against real environment values, the password database and real folders.
#include "platform/dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// Each test starts from a temporary folder and an environment without the
// folder variables; the original values come back afterwards.
class DirsTest : public testing::Test {
 protected:
  // SetUp clears exactly these names and TearDown restores them, so a variable that a test sets
  // has to be listed here, or its value leaks into the tests that run later in the same process.
  static constexpr const char* kVariables[] = {"HOME", "XDG_RUNTIME_DIR", "TMPDIR", "XDG_DATA_HOME"};

  void SetUp() override {
    for (const char* name : kVariables) {
      // The value is copied into a string before unsetenv, because the pointer from getenv may not
      // outlive the change. A variable that was set but empty is saved too and comes back empty,
      // not unset.
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
    // TMPDIR is already cleared at this point, so temp_directory_path() does not follow the
    // caller's value.
    std::string pattern = (fs::temp_directory_path() / "korvane-dirs-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it gets the string's writable
    // buffer and why the finished path is read back from the pattern.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      auto found = saved_.find(name);
      // A name missing from saved_ had no value before the test, so it is unset again instead of
      // being left with whatever the test gave it.
      if (found != saved_.end()) {
        ::setenv(name, found->second.c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    // remove_all deletes symbolic links as links, so the planted ones do not lead it out of the
    // temporary folder.
    fs::remove_all(dir_);
  }

  // lstat describes a link itself, not its target. The 07777 mask keeps the setuid, setgid and
  // sticky bits beside the nine permission bits, so a stray special bit also breaks a comparison
  // with 0700.
  static mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }
  // Returning a string copies the name out of the static storage that getpwuid may overwrite on
  // its next call. A missing entry or a null folder gives an empty string.
  static std::string password_home() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
  }

  std::map<std::string, std::string> saved_;
  fs::path dir_;
};

TEST_F(DirsTest, HomeComesFromTheEnvironmentWithoutTouchingTheDisk) {
  // This folder is deliberately not created: the last expectation fails if any of the three
  // lookups makes it.
  const fs::path home = dir_ / "home";
  ::setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(home_dir(), home);
  EXPECT_EQ(user_korvane_dir(), home / ".korvane");
  EXPECT_EQ(app_data_dir(), home / ".local" / "share" / "korvane");
  EXPECT_FALSE(fs::exists(home));
}

TEST_F(DirsTest, UnsetOrEmptyHomeFallsBackToThePasswordDatabase) {
  const std::string expected = password_home();
  ASSERT_FALSE(expected.empty()) << "the test user needs a password database entry";
  // The null pointer stands for an unset HOME and "" for one set to nothing; both must give the
  // same result. The cast lets the list deduce one element type.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) {
      ::setenv("HOME", value, 1);
    } else {
      ::unsetenv("HOME");
    }
    EXPECT_EQ(home_dir(), fs::path(expected));
    EXPECT_EQ(user_korvane_dir(), fs::path(expected) / ".korvane");
  }
}

TEST_F(DirsTest, AppDataFollowsAnAbsoluteXdgDataHome) {
  ::setenv("HOME", (dir_ / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  EXPECT_EQ(app_data_dir(), dir_ / "data" / "korvane");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  // A relative value is neither resolved against the working folder nor joined to HOME; the lookup
  // acts as if the variable were unset.
  EXPECT_EQ(app_data_dir(), dir_ / "home" / ".local" / "share" / "korvane");
}

TEST_F(DirsTest, PrivateUserDirCreatesAFolderOnlyTheUserCanEnter) {
  // With a umask of 0 nothing is masked away, so the 0700 checked below has to come from the mode
  // the function itself asks for. The umask belongs to the whole process and is put back before
  // the first assertion that can end the test.
  const mode_t old_umask = ::umask(0);
  const auto created = private_user_dir(dir_ / "fresh");
  ::umask(old_umask);
  ASSERT_EQ(created, dir_ / "fresh");
  EXPECT_TRUE(fs::is_directory(dir_ / "fresh"));
  EXPECT_EQ(mode_of(dir_ / "fresh"), 0700u);
  EXPECT_EQ(private_user_dir(dir_ / "fresh"), dir_ / "fresh");  // an existing private folder is fine
  // Only the last path component is created. A missing parent makes the result empty.
  EXPECT_FALSE(private_user_dir(dir_ / "no-parent" / "child"));
}

TEST_F(DirsTest, PrivateUserDirRefusesWhatOthersCouldControl) {
  const fs::path good = dir_ / "good";
  // The link's target has to be acceptable by itself, so that refusing the link below can only be
  // due to its being a link.
  ASSERT_TRUE(private_user_dir(good));

  fs::create_symlink(good, dir_ / "link");  // a planted link to a private-looking folder
  fs::create_directory(dir_ / "open");
  ::chmod((dir_ / "open").c_str(), 0777);
  // 0750 gives others nothing and the group no write access, yet read and enter for the group is
  // already enough for a refusal.
  fs::create_directory(dir_ / "group");
  ::chmod((dir_ / "group").c_str(), 0750);
  // Mode 0600 has no group or other bits, so what rules this entry out is that it is not a folder.
  std::ofstream(dir_ / "file") << "x";
  ::chmod((dir_ / "file").c_str(), 0600);
  fs::create_directory(dir_ / "foreign");
  ::chmod((dir_ / "foreign").c_str(), 0700);
  // Changing the owner normally takes root, so the && skips the attempt for ordinary users. When
  // it succeeds the mode is still 0700 and only the owner differs from an acceptable folder.
  const bool can_chown = ::geteuid() == 0 && ::chown((dir_ / "foreign").c_str(), 65534, 65534) == 0;

  // "foreign" is left out here: without the chown it is simply the user's own 0700 folder, which
  // is accepted.
  for (const char* name : {"link", "open", "group", "file"}) EXPECT_FALSE(private_user_dir(dir_ / name)) << name;
  if (can_chown) {
    EXPECT_FALSE(private_user_dir(dir_ / "foreign"));
  }
  EXPECT_EQ(mode_of(dir_ / "open"), 0777u);  // refused, not silently repaired
}

TEST_F(DirsTest, FallbackIsAPrivatePerUserFolder) {
  // The numeric user id keeps users apart in a temporary folder they may share.
  const std::string per_user = "korvane-" + std::to_string(::getuid());

  ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  fs::create_directory(dir_ / "tmp");
  EXPECT_EQ(fallback_user_korvane_dir(), dir_ / "tmp" / per_user);
  EXPECT_EQ(mode_of(dir_ / "tmp" / per_user), 0700u);

  ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
  fs::create_directory(dir_ / "run");
  // TMPDIR is still set from the step above, so this also shows that XDG_RUNTIME_DIR takes
  // precedence. The name there carries no user id.
  EXPECT_EQ(fallback_user_korvane_dir(), dir_ / "run" / "korvane");
  EXPECT_EQ(mode_of(dir_ / "run" / "korvane"), 0700u);
}

TEST_F(DirsTest, FallbackGivesNothingWhenTheFolderWasPlanted) {
  const std::string per_user = "korvane-" + std::to_string(::getuid());
  fs::create_directory(dir_ / "tmp");
  fs::create_directory(dir_ / "elsewhere");
  ::chmod((dir_ / "elsewhere").c_str(), 0700);
  // The target is the user's own 0700 folder, so a check that followed the link would find nothing
  // wrong with it.
  fs::create_symlink(dir_ / "elsewhere", dir_ / "tmp" / per_user);
  ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  EXPECT_FALSE(fallback_user_korvane_dir());

  // remove() deletes the link and leaves "elsewhere" alone. A real folder then takes the same
  // name, now with a mode that is open to everyone.
  fs::remove(dir_ / "tmp" / per_user);
  fs::create_directory(dir_ / "tmp" / per_user);
  ::chmod((dir_ / "tmp" / per_user).c_str(), 0777);
  EXPECT_FALSE(fallback_user_korvane_dir());
}

// The per-user folder holds secrets (consent, device id, lock files): made 0700
// whatever the umask, and one an older build left open to others is narrowed.
TEST_F(DirsTest, TheUserFolderIsMadePrivateOrNarrowed) {
  const mode_t old_umask = ::umask(022);
  // The parent "home" does not exist yet, so this call must also create missing parents, unlike
  // private_user_dir.
  const fs::path fresh = dir_ / "home" / ".korvane";
  EXPECT_TRUE(ensure_private_user_folder(fresh).has_value());
  EXPECT_EQ(mode_of(fresh), 0700u);

  const fs::path old = dir_ / "old";
  fs::create_directory(old);
  std::ofstream(old / "preferences.yaml") << "mode: minimal\n";
  // The cases run from readable by all, through writable by all and group entry only (0710), to a
  // folder that is already private, which must succeed unchanged.
  for (const mode_t open_mode : {0755u, 0777u, 0710u, 0700u}) {
    ::chmod(old.c_str(), open_mode);
    EXPECT_TRUE(ensure_private_user_folder(old).has_value()) << open_mode;
    EXPECT_EQ(mode_of(old), 0700u) << open_mode;
  }
  // Narrowing changes the mode in place; the folder is not replaced, so its files survive.
  EXPECT_TRUE(fs::exists(old / "preferences.yaml"));

  std::ofstream(dir_ / "file") << "x";
  const auto blocked = ensure_private_user_folder(dir_ / "file");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");

  // The lock folder's parent too, when an older build made it 0755.
  ::setenv("HOME", dir_.c_str(), 1);
  fs::create_directory(dir_ / ".korvane");
  ::chmod((dir_ / ".korvane").c_str(), 0755);
  // One call both narrows the existing parent from 0755 to 0700 and creates the folder inside it.
  EXPECT_EQ(user_lock_dir(), dir_ / ".korvane" / "locks");
  EXPECT_EQ(mode_of(dir_ / ".korvane"), 0700u);
  ::umask(old_umask);
}

TEST_F(DirsTest, TheLockFolderIsMadePrivateInsideTheUserFolder) {
  ::setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(user_lock_dir(), dir_ / ".korvane" / "locks");
  EXPECT_EQ(mode_of(dir_ / ".korvane"), 0700u);
  EXPECT_EQ(mode_of(dir_ / ".korvane" / "locks"), 0700u);

  // This plain remove works because the lock folder is still empty; the name has to be free for
  // the link.
  fs::remove(dir_ / ".korvane" / "locks");
  fs::create_directory(dir_ / "planted");
  ::chmod((dir_ / "planted").c_str(), 0700);
  fs::create_symlink(dir_ / "planted", dir_ / ".korvane" / "locks");
  EXPECT_FALSE(user_lock_dir());

  // Any other private folder of the user's is made and checked the same way.
  EXPECT_EQ(user_private_subdir("agent-config"), dir_ / ".korvane" / "agent-config");
  EXPECT_EQ(mode_of(dir_ / ".korvane" / "agent-config"), 0700u);
  ::chmod((dir_ / ".korvane" / "agent-config").c_str(), 0750);
  // A subfolder that was opened to the group is refused, whereas the user folder above it is
  // narrowed.
  EXPECT_FALSE(user_private_subdir("agent-config"));
}

}  // namespace
}  // namespace korvane::platform
