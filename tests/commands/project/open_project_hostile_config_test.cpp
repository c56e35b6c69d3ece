// Opening a project whose committed config.yaml is no file to read: a link to a device or
// a FIFO. The open goes on with a warning where an unreadable configuration gives one,
// and never reads without end or waits for a writer.
#include <sys/resource.h>
#include <sys/stat.h>

#include "commands/project/open_project.h"
#include "base/logging/log_capture.h"
#include "project_fixture.h"

namespace korvane::commands::project::testing {
namespace {

using OpenProjectHostileConfigTest = ProjectTest;

long max_resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(OpenProjectHostileConfigTest, AConfigThatIsNoRegularFileIsWarnedAboutAndTheOpenGoesOn) {
  const fs::path config = repo_ / ".korvane" / "config.yaml";
  struct Case {
    const char* name;
    void (*place)(const fs::path&);
    std::string cause;
  };
  const Case cases[] = {
      {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
       "Too many levels of symbolic links (os error 40)"},
      {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       "config.yaml is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(config);
    c.place(config);
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scoped(pipeline);
    const long before = max_resident_kib();
    auto scan = open_project(app_, *state_, repo_.string());
    ASSERT_TRUE(scan) << scan.error();
    EXPECT_EQ(open_root(), repo_);
    EXPECT_LT(max_resident_kib() - before, 64 * 1024) << "the open read the device";
    bool warned = false;
    for (const auto& event : capture->events()) {
      const auto error = event.field("error");
      warned = warned || (event.message == "Failed to write .claude/settings.json grant" && error &&
                          *error == "Failed to read config.yaml: " + c.cause);
    }
    EXPECT_TRUE(warned);
    EXPECT_FALSE(fs::exists(repo_ / ".claude" / "settings.json")) << "tiers granted from an unread configuration";
    forget_last_opened_project(*state_);
  }
}

}  // namespace
}  // namespace korvane::commands::project::testing
