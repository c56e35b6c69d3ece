// The start-up step of session containment: sessions are led by this
// executable as their reaper from then on, and the records an earlier run left
// are swept: one warning for a session that still ran, none for one that had
// ended, and a running application's record is kept.
#include "startup/session_containment_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/proc_table.h"
#include "platform/session_containment.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::startup {
namespace {

constexpr pid_t kGonePid = 2147483646;  // above any pid_max: no process has it

TEST(SessionContainmentStart, SetsTheReaperAndSweepsRecordsOfEndedRuns) {
  support::TempFolder records;
  // A survivor of a crashed run: a session leader whose application is gone.
  const pid_t survivor = ::fork();
  ASSERT_GE(survivor, 0);
  if (survivor == 0) {
    ::setsid();
    ::execlp("sleep", "sleep", "300", nullptr);
    _exit(127);
  }
  auto entry = platform::read_proc_entry(survivor);
  ASSERT_TRUE(entry);
  ASSERT_TRUE(platform::write_reaper_record(records.path(), {.reaper = survivor,
                                                             .reaper_start = entry->start_time,
                                                             .application = kGonePid,
                                                             .application_start = 1}));
  // A run whose session had ended, and one of this running process.
  support::write_text(records.path() / "1-1.session",
                      "reaper=" + std::to_string(kGonePid) + "\nreaper_start=1\napplication=" +
                          std::to_string(kGonePid) + "\napplication_start=1\n");
  auto own = platform::record_of_own_session(::getpid(), std::nullopt);
  ASSERT_TRUE(own);
  auto own_file = platform::write_reaper_record(records.path(), *own);
  ASSERT_TRUE(own_file) << own_file.error();

  auto warnings = contain_terminal_sessions(records.path());
  auto setup = platform::session_reaper_setup();
  platform::use_session_reaper(std::nullopt);
  int status = 0;
  ASSERT_EQ(::waitpid(survivor, &status, 0), survivor);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->launcher, "/proc/self/exe");
  EXPECT_EQ(setup->records, records.path());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("reaper " + std::to_string(survivor)), std::string::npos) << warnings[0];
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(records.path()), std::filesystem::directory_iterator()), 1);
  EXPECT_TRUE(std::filesystem::exists(*own_file));
}

}  // namespace
}  // namespace korvane::startup
