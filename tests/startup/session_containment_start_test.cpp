// The start-up step of session containment: sessions are led by this
// executable as their reaper from then on, and each record an earlier run left
// is swept with one warning.
#include "startup/session_containment_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/session_containment.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::startup {
namespace {

TEST(SessionContainmentStart, SetsTheReaperAndSweepsRecordsOfEndedRuns) {
  support::TempFolder records;
  // A run that is gone (no process has pid 0x7ffffffe), and one of this process.
  support::write_text(records.path() / "1-1.session",
                      "reaper=2147483646\nreaper_start=1\napplication=2147483646\napplication_start=1\n");
  auto own = platform::record_of_own_session(::getpid(), std::nullopt);
  ASSERT_TRUE(own);
  auto own_file = platform::write_reaper_record(records.path(), *own);
  ASSERT_TRUE(own_file) << own_file.error();

  auto warnings = contain_terminal_sessions(records.path());
  auto setup = platform::session_reaper_setup();
  platform::use_session_reaper(std::nullopt);

  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->launcher, "/proc/self/exe");
  EXPECT_EQ(setup->records, records.path());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("reaper 2147483646"), std::string::npos) << warnings[0];
  EXPECT_FALSE(std::filesystem::exists(records.path() / "1-1.session"));
  EXPECT_TRUE(std::filesystem::exists(*own_file));  // a running application's record stays
}

}  // namespace
}  // namespace korvane::startup
