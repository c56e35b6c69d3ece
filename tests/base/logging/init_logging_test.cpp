// init_logging: the process pipeline from the environment, on the real
// standard error, installed once.
#include "base/logging/init_logging.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/logging/crash_reporter.h"
#include "base/logging/log.h"

namespace korvane::logging {
namespace {

// Points file descriptor 2 at a temporary file until finish().
class StderrToFile {
 public:
  // The process id keeps test processes that run at the same time from sharing one file.
  StderrToFile() : path_(std::filesystem::temp_directory_path() / ("korvane-stderr-" + std::to_string(::getpid()))) {
    std::fflush(stderr);
    // Keeps the real standard error open for finish() to put back. A saved_ of 0 or more also
    // marks the redirection as active.
    saved_ = ::dup(2);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  // Restores standard error when a failed ASSERT leaves the test early. After an explicit
  // finish(), saved_ is -1 and the file is gone, so this second call changes nothing.
  ~StderrToFile() { finish(); }

  std::string finish() {
    if (saved_ >= 0) {
      // Text still buffered belongs to the capture, so it is flushed before descriptor 2 points
      // elsewhere.
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path_);
    return text.str();
  }

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

// The counters are plain ints, so the calls have to come from one thread.
class CountingClient : public CrashReporterSink {
 public:
  void add_breadcrumb(const CrashLogRecord&) override { ++breadcrumbs; }
  void capture_error_event(const CrashLogRecord&) override { ++errors; }
  void capture_log_record(const CrashLogRecord&) override { ++logs; }
  void start_span(const CrashSpan&) override { ++spans; }
  void end_span(std::uint64_t) override {}
  int breadcrumbs = 0, errors = 0, logs = 0, spans = 0;
};

TEST(InitLogging, InstallsTheDefaultPipelineOnceOnStandardError) {
  ::unsetenv(kLogFilterVariable);
  ::setenv("NO_COLOR", "1", 1);
  auto client = std::make_shared<CountingClient>();
  install_crash_reporter_client(client);

  // Starts before init_logging, so the pipeline is set up while descriptor 2 already points at the
  // file. NO_COLOR and the filter variable are also settled by then, because later changes to them
  // have no effect.
  StderrToFile captured;
  init_logging();
  const Pipeline* first = installed_pipeline();
  ASSERT_NE(first, nullptr);
  {
    Span span(Level::Info, "korvane_lib", "app.startup");
    log_info("korvane_lib::frontend_emit", "own info");
    log_debug("korvane_lib", "own debug");
    log_warn("curl", "http warn");
    log_info("curl", "http info");
    // The default filter turns gtk and inotify off even at error level, so neither event may show
    // up.
    log_error("gtk", "window error");
    log_error("inotify", "watch error");
  }

  // A second set-up, even with another environment, changes nothing.
  ::setenv(kLogFilterVariable, "trace", 1);
  ::unsetenv("NO_COLOR");
  init_logging();
  EXPECT_EQ(installed_pipeline(), first);
  // A direct install is refused too, and the first pipeline stays in place.
  EXPECT_FALSE(
      install_pipeline(std::make_shared<Pipeline>(Filter::everything(), std::vector<std::shared_ptr<LogLayer>>{})));
  EXPECT_EQ(installed_pipeline(), first);
  log_debug("korvane_lib", "still no debug");
  log_info("korvane_lib", "still plain");

  std::string text = captured.finish();
  // Only the process lets go of the client; the local pointer keeps its counts readable below.
  install_crash_reporter_client(nullptr);
  ::unsetenv(kLogFilterVariable);

  EXPECT_NE(text.find("  INFO app.startup: korvane_lib::frontend_emit: own info\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  WARN app.startup: curl: http warn\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  INFO korvane_lib: still plain\n"), std::string::npos) << text;
  for (const char* hidden : {"own debug", "http info", "window error", "watch error", "still no debug"}) {
    EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
  }
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << "NO_COLOR=1 means plain text";
  // The three lines are "own info", "http warn" and "still plain".
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

  // The bridge of the process pipeline reaches the installed client.
  EXPECT_EQ(client->breadcrumbs, 3);
  // Each of those three events gives one breadcrumb and one log record. No error is counted
  // because the filter dropped both error events before the bridge.
  EXPECT_EQ(client->logs, 3);
  EXPECT_EQ(client->errors, 0);
  EXPECT_EQ(client->spans, 1);
}

}  // namespace
}  // namespace korvane::logging
