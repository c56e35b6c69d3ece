// Writing identity.json: its exact form, its atomic replacement, its failures,
// and the locked read-modify-write.
#include "git/identity/identity_cache_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "base/logging/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::identity {
namespace {

namespace fs = std::filesystem;
using records::IdentitySource;

// Checks the text form of a cached identity, then writing it to disk, then changing it under a
// lock, then reading damaged files. Most tests start from the full identity built here and alter
// single fields, so a comparison after reading back covers every field at once. The tests that
// touch the disk work inside a temporary folder that is also HOME. Failures are provoked with real
// obstacles on the file system, and the lock is tested by letting eight threads edit one file.
BuilderIdentity github_identity() {
  return {IdentitySource::github, "octo", "Octo Cat", "o@x.io", "https://a/1", "2026-03-04T05:06:07Z", true};
}

// Sorted because a directory iterator promises no order. Comparing the whole list also exposes a
// temporary file left beside the real one.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The keyed lock keeps its lock files in the per-user folder: a temporary home.
class CacheFileTest : public ::testing::Test {
 protected:
  // The folder must be declared before the variable that points to it: members are built in this
  // order and destroyed in reverse, so HOME is restored before the folder goes away.
  support::TempFolder temp;
  support::ScopedEnv home{"HOME", temp.path().string()};
};

TEST(IdentityFileText, KeysInOrderTwoSpacesNoNullsNoFinalLineBreak) {
  EXPECT_EQ(identity_file_text(github_identity()).value(),
            "{\n"
            "  \"source\": \"github\",\n"
            "  \"login\": \"octo\",\n"
            "  \"display_name\": \"Octo Cat\",\n"
            "  \"email\": \"o@x.io\",\n"
            "  \"avatar_url\": \"https://a/1\",\n"
            "  \"resolved_at\": \"2026-03-04T05:06:07Z\",\n"
            "  \"posthog_aliased\": true\n"
            "}");
  // An identity with every optional field empty. Its keys are left out of the text entirely and
  // not written as null.
  const BuilderIdentity bare{IdentitySource::git_config, std::nullopt, "b@x.io", "b@x.io", std::nullopt,
                             "2026-03-04T05:06:07Z",     std::nullopt};
  EXPECT_EQ(identity_file_text(bare).value(),
            "{\n"
            "  \"source\": \"git_config\",\n"
            "  \"display_name\": \"b@x.io\",\n"
            "  \"email\": \"b@x.io\",\n"
            "  \"resolved_at\": \"2026-03-04T05:06:07Z\"\n"
            "}");
}

TEST(IdentityFileText, TheTimeIsWrittenInUtcWithTheFewestFractionDigits) {
  struct Case {
    const char* given;
    const char* written;
  };
  // Fractions are written in groups of three digits: .5 becomes .500, .000250 keeps six digits,
  // and .000 disappears. An offset is converted first, so 07:06:07.25+02:00 loses two hours and
  // becomes 05:06:07.250Z.
  for (const auto& c :
       {Case{"2026-03-04T05:06:07Z", "2026-03-04T05:06:07Z"}, Case{"2026-03-04T05:06:07.000Z", "2026-03-04T05:06:07Z"},
        Case{"2026-03-04T05:06:07.5Z", "2026-03-04T05:06:07.500Z"},
        Case{"2026-03-04T05:06:07.000250Z", "2026-03-04T05:06:07.000250Z"},
        Case{"2026-03-04T05:06:07.123456789Z", "2026-03-04T05:06:07.123456789Z"},
        Case{"2026-03-04T07:06:07.25+02:00", "2026-03-04T05:06:07.250Z"}}) {
    BuilderIdentity identity = github_identity();
    identity.resolved_at = c.given;
    const std::string text = identity_file_text(identity).value();
    EXPECT_NE(text.find(std::string("\"resolved_at\": \"") + c.written + "\""), std::string::npos) << c.given << "\n"
                                                                                                   << text;
  }
  BuilderIdentity broken = github_identity();
  // A time that cannot be parsed makes the whole serialisation fail, and the error quotes the
  // value it was given.
  broken.resolved_at = "yesterday";
  EXPECT_EQ(identity_file_text(broken).error(), "Failed to serialise identity: invalid resolved_at `yesterday`");
}

TEST_F(CacheFileTest, CreatesThePrivateFolderAndReadsBackTheSameIdentity) {
  const fs::path path = temp.path() / "home" / ".korvane" / "identity.json";
  ASSERT_TRUE(write_identity_file(path, github_identity()));
  EXPECT_EQ(read_identity_file(path), github_identity());
  // The mask keeps only the permission bits, so the comparison is with exactly 0700 for the folder
  // and 0600 for the file.
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A second write replaces the whole file and leaves nothing else beside it.
  BuilderIdentity other = github_identity();
  other.login = "other";
  // With the flag unset the new text lacks a key the old one had, so reading back an equal
  // identity shows that nothing of the first write survived.
  other.posthog_aliased.reset();
  ASSERT_TRUE(write_identity_file(path, other));
  EXPECT_EQ(read_identity_file(path), other);
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"identity.json"});
}

TEST_F(CacheFileTest, FailuresNameTheStepAndLeaveTheOldStateAsItWas) {
  // The folder cannot be made: a file stands where it should be.
  support::write_text(temp.path() / "blocked", "not a folder");
  auto blocked = write_identity_file(temp.path() / "blocked" / "identity.json", github_identity());
  ASSERT_FALSE(blocked);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test. The system's own reason after the colon is left open.
  EXPECT_EQ(blocked.error().rfind("Failed to create " + (temp.path() / "blocked").string() + ": ", 0), 0u)
      << blocked.error();

  // The rename fails: a folder stands where the file should go. It stays, and no
  // temporary file is left beside it.
  const fs::path home = temp.path() / "home";
  // A regular file cannot be renamed over a folder. The inner folder is there to show afterwards
  // that the obstacle kept its contents.
  fs::create_directories(home / "identity.json" / "inside");
  auto renamed = write_identity_file(home / "identity.json", github_identity());
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().rfind("Failed to rename over " + (home / "identity.json").string() + ": ", 0), 0u)
      << renamed.error();
  EXPECT_TRUE(fs::is_directory(home / "identity.json" / "inside"));
  EXPECT_EQ(names_in(home), std::vector<std::string>{"identity.json"});

  // The next write after the obstacle is gone succeeds.
  fs::remove_all(home / "identity.json");
  EXPECT_TRUE(write_identity_file(home / "identity.json", github_identity()));
  EXPECT_EQ(read_identity_file(home / "identity.json"), github_identity());
}

TEST_F(CacheFileTest, ChangesWhatTheFileHoldsNowUnderTheLock) {
  const fs::path path = temp.path() / ".korvane" / "identity.json";
  // Nothing there: the change sees none; answering none writes nothing.
  std::optional<BuilderIdentity> seen = github_identity();
  // The variable starts out holding a full identity, so finding it empty afterwards proves that
  // the callback ran and was handed nothing.
  ASSERT_TRUE(update_identity_file(path, [&](std::optional<BuilderIdentity> current) {
    seen = current;
    return std::optional<BuilderIdentity>();
  }));
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_FALSE(fs::exists(path));

  // Many threads each flip one more key of their own into the file: with the
  // lock, none of them loses another's change.
  BuilderIdentity start = github_identity();
  // Starting from an empty name means the final text holds only the letters the threads appended.
  start.display_name = "";
  ASSERT_TRUE(write_identity_file(path, start));
  std::vector<std::thread> writers;
  for (char letter = 'a'; letter < 'a' + 8; ++letter) {
    // The letter is captured by value because the loop goes on changing its variable while threads
    // run. The rest may be captured by reference, since all threads are joined before those locals
    // end.
    writers.emplace_back([&, letter] {
      auto changed = update_identity_file(path, [&](std::optional<BuilderIdentity> current) {
        EXPECT_TRUE(current);
        // The expectation above does not stop the callback, so this return keeps the next line
        // from reading an empty optional.
        if (!current) return current;
        current->display_name += letter;
        return current;
      });
      EXPECT_TRUE(changed) << changed.error();
    });
  }
  // All writers must have finished before the file is read, or a letter still on its way would
  // look like a lost change.
  for (auto& writer : writers) writer.join();
  auto final_identity = read_identity_file(path);
  ASSERT_TRUE(final_identity);
  std::string letters = final_identity->display_name;
  // Threads take the lock in no fixed order, so only the set of letters is fixed. A lost update
  // would leave fewer than eight.
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(letters, "abcdefgh");
}

TEST_F(CacheFileTest, AMalformedFileIsReportedOnceAndLeftUnchanged) {
  // Two kinds of damage: valid JSON without the required keys, and text cut off in the middle of a
  // key.
  for (const std::string text : {"{}", "{\"source\":\"github\",\"display_na"}) {
    const fs::path path = temp.path() / "identity.json";
    support::write_text(path, text);
    // Each text gets a new capture, so the count of one below is not affected by the round before.
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scope(pipeline);
    EXPECT_EQ(read_identity_file(path), std::nullopt);
    // The second read finds the same damage but is told to stay silent, so the single event comes
    // from the first read.
    EXPECT_EQ(read_identity_file(path, MalformedCache::silent), std::nullopt);
    const auto events = capture->events();
    ASSERT_EQ(events.size(), 1u) << text;
    EXPECT_EQ(events[0].level, logging::Level::Warn);
    EXPECT_EQ(events[0].message, "identity.json malformed, will re-resolve");
    EXPECT_TRUE(events[0].field("error")) << "the cause rides along";
    EXPECT_EQ(support::read_text(path), text);
  }
}

}  // namespace
}  // namespace korvane::identity
