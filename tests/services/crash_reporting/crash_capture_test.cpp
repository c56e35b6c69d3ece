// Crashes: a child process that installs the crash handlers and then dies
// leaves a record in the crash folder, and the next start sends it as one
// fatal event; the records' reader on its own.
#include "services/crash_reporting/crash_handlers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "base/read_text_file.h"
#include "services/crash_reporting/crash_report_client.h"
#include "services/crash_reporting/pending_crash.h"
#include "crash_standin.h"
#include "envelope_reading.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"

namespace korvane::crash_reporting {
namespace {

using nlohmann::json;

enum class CrashKind { raised_segv, null_write, uncaught_exception };

[[noreturn]] void crash_in_child(const std::filesystem::path& folder, CrashKind kind) {
  // The test's folders only: no core file lands in the working folder.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (!install_crash_handlers(folder)) ::_exit(2);
  switch (kind) {
    case CrashKind::raised_segv: ::raise(SIGSEGV); break;
    case CrashKind::null_write: {
      // The pointer itself is volatile, so the compiler cannot see it is null.
      int* volatile nowhere = nullptr;
      *nowhere = 1;
      break;
    }
    case CrashKind::uncaught_exception:
      // A thread of its own: no test framework catches what escapes it.
      std::thread([] { throw std::runtime_error("bad state in /srv/work/repo"); }).join();
      break;
  }
  ::_exit(3);
}

// The signal that ended the child; 0 when it exited or did not end in time.
int run_crashing_child(const std::filesystem::path& folder, CrashKind kind) {
  const pid_t child = ::fork();
  if (child == 0) crash_in_child(folder, kind);
  int status = 0;
  const bool ended = support::eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return 0;
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(CrashCapture, ACrashedChildLeavesARecordThatTheNextStartSendsAsAFatalEvent) {
  struct Case {
    const char* what;
    CrashKind kind;
    int signal;
    std::string exception_type;
    std::string exception_value;
    std::string mechanism;
  };
  const Case cases[] = {
      {"raised SIGSEGV", CrashKind::raised_segv, SIGSEGV, "SIGSEGV", "Segmentation fault", "signalhandler"},
      {"write through a null pointer", CrashKind::null_write, SIGSEGV, "SIGSEGV", "Segmentation fault",
       "signalhandler"},
      {"uncaught exception", CrashKind::uncaught_exception, SIGABRT, "std::runtime_error", "bad state in [scrubbed]",
       "terminate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempFolder temp;
    const std::filesystem::path folder = temp.path() / "crash-reports";

    // Before any server thread exists: the child of a single-threaded process.
    ASSERT_EQ(run_crashing_child(folder, c.kind), c.signal);

    const auto files = pending_crash_files(folder);
    ASSERT_EQ(files.size(), 1u);
    const auto text = read_text_file(files[0]);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\nend\n"), std::string::npos) << *text;
    const auto record = parse_pending_crash(*text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->signal, c.signal);
    EXPECT_FALSE(record->frames.empty());
    EXPECT_FALSE(record->modules.empty());
    if (c.kind == CrashKind::null_write) {
      EXPECT_EQ(record->fault_address, 0u);
    }

    // The next start: a client on the same folder sends it, without this run's trail.
    standin::StandinHttpServer server;
    ClientOptions options = init_sentry();
    options.dsn = testing::dsn_of(server);
    options.install_crash_handlers = false;
    options.crash_folder = folder;
    auto client = CrashReportClient::start(options);
    ASSERT_TRUE(client);
    client->add_breadcrumb(Breadcrumb{std::chrono::system_clock::now(), "default", "project", "this run", {}, {}});
    EXPECT_EQ(client->send_pending_crashes(), 1u);
    EXPECT_TRUE(pending_crash_files(folder).empty());
    ASSERT_TRUE(client->flush(std::chrono::seconds(20)));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto envelope = testing::read_envelope(requests[0].body);
    ASSERT_TRUE(envelope);
    ASSERT_EQ(envelope->items.size(), 1u);
    const json& event = envelope->items[0].payload;
    EXPECT_EQ(envelope->header["event_id"], event["event_id"]);
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_FALSE(event.contains("breadcrumbs"));
    EXPECT_FALSE(event.contains("threads"));
    ASSERT_EQ(event["exception"]["values"].size(), 1u);
    const json& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], c.exception_type);
    EXPECT_EQ(exception["value"], c.exception_value);
    EXPECT_EQ(exception["mechanism"]["type"], c.mechanism);
    EXPECT_EQ(exception["mechanism"]["handled"], false);
    EXPECT_EQ(exception["mechanism"]["meta"]["signal"]["number"], c.signal);
    const json& frames = exception["stacktrace"]["frames"];
    ASSERT_EQ(frames.size(), record->frames.size());
    // Outermost first: the interrupted frame is the last.
    EXPECT_EQ(frames.back()["instruction_addr"], hex_address(record->frames.front()));
    EXPECT_FALSE(event["debug_meta"]["images"].empty());
    client->close(std::chrono::seconds(1));
  }
}

TEST(PendingCrashRecord, ReadsWhatARecordHoldsAndRefusesWhatIsNone) {
  const std::string full =
      "korvane-crash 1\nsignal 11\ncode 1\naddress 0x0\ntime 1767225600\n"
      "exception_type std::runtime_error\nexception_value bad state\n"
      "module 0x400000 0x2000 0badc0de /opt/kor vane/bin/korvane\n"
      "module 0x7f0000000000 0x1000 - linux-vdso.so.1\n"
      "frame 0x401010\nframe 0x400ff0\nend\n";
  const auto crash = parse_pending_crash(full);
  ASSERT_TRUE(crash);
  EXPECT_EQ(crash->signal, 11);
  EXPECT_EQ(crash->code, 1);
  EXPECT_EQ(crash->time, std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)));
  EXPECT_EQ(crash->exception_type, "std::runtime_error");
  EXPECT_EQ(crash->exception_value, "bad state");
  EXPECT_EQ(crash->frames, (FrameAddresses{0x401010, 0x400ff0}));
  ASSERT_EQ(crash->modules.size(), 2u);
  EXPECT_EQ(crash->modules[0].path, "/opt/kor vane/bin/korvane");
  EXPECT_EQ(crash->modules[0].start, 0x400000u);
  EXPECT_EQ(crash->modules[0].size, 0x2000u);
  EXPECT_EQ(crash->modules[0].build_id, std::string("\x0b\xad\xc0\xde", 4));
  EXPECT_EQ(crash->modules[1].build_id, "");

  // Only the module that holds a frame becomes an image; its debug id is the
  // build id's GUID form (first fields byte-swapped), its code id the build id.
  const CrashEvent event = fatal_event_of(*crash);
  ASSERT_EQ(event.debug_images.size(), 1u);
  EXPECT_EQ(event.debug_images[0].code_id, "0badc0de");
  EXPECT_EQ(event.debug_images[0].debug_id, "dec0ad0b-0000-0000-0000-000000000000");
  EXPECT_EQ(event.debug_images[0].image_addr, "0x400000");

  // Cut short while the stack was written: what came before stays.
  const auto cut = parse_pending_crash("korvane-crash 1\nsignal 6\ntime 5\nframe 0x10\nfra");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->signal, 6);
  EXPECT_EQ(cut->frames, (FrameAddresses{0x10}));

  for (const char* none : {"", "korvane-crash 2\nsignal 11\n", "signal 11\n", "korvane-crash 1\ntime 5\n",
                           "korvane-crash 1\nsignal eleven\n"}) {
    EXPECT_FALSE(parse_pending_crash(none)) << none;
  }
}

}  // namespace
}  // namespace korvane::crash_reporting
