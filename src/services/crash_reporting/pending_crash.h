// Crashes of an earlier run: the records the crash handlers left in the
// per-user folder, read back and turned into fatal events.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/crash_reporting/crash_event.h"
#include "services/crash_reporting/stack_capture.h"
#include "platform/loaded_modules.h"

namespace korvane::crash_reporting {

struct PendingCrash {
  int signal = 0;
  int code = 0;
  std::uintptr_t fault_address = 0;
  std::chrono::system_clock::time_point time{};
  // Set when an uncaught exception ended the process.
  std::optional<std::string> exception_type;
  std::optional<std::string> exception_value;
  FrameAddresses frames;  // innermost first
  std::vector<platform::LoadedModule> modules;
};

// The module lines that every crash record of this process carries.
std::string crash_record_preamble(const std::vector<platform::LoadedModule>& modules);

// None when `text` is no crash record (no header, no signal line). Lines it
// does not know are skipped; a record cut short keeps what it has.
std::optional<PendingCrash> parse_pending_crash(std::string_view text);

// "SIGSEGV", "SIGABRT", …; "signal <n>" for another number.
std::string signal_name(int signal);

// A fatal event: one unhandled exception (the signal, or the uncaught C++
// exception) with the crash's stack as bare addresses and the images of the
// modules those addresses lie in, stamped with the time of the crash.
CrashEvent fatal_event_of(const PendingCrash& crash);

// The record files in `folder`, oldest name first.
std::vector<std::filesystem::path> pending_crash_files(const std::filesystem::path& folder);

// Removes half-written temporaries a crash left behind.
void remove_unfinished_crash_records(const std::filesystem::path& folder);

}  // namespace korvane::crash_reporting
