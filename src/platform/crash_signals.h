// Crash signals: when the process dies of SIGSEGV, SIGBUS, SIGFPE, SIGILL or
// SIGABRT, a minimal record is written into a folder (with async-signal-safe
// calls only, on an alternate signal stack) and the signal is raised again, so
// the process still ends as it would have. The next start reads the record.
//
// A record is text, one item a line:
//
//   korvane-crash 1
//   signal <number>
//   code <si_code>
//   address 0x<faulting address>
//   time <unix seconds>
//   exception_type <text>      (only after set_crash_exception)
//   exception_value <text>     (only after set_crash_exception)
//   <the preamble's lines>     (module lines "module 0x<start> 0x<size> <build id hex or -> <path>")
//   frame 0x<address>          (innermost first; the first is the interrupted instruction)
//   end
//
// The file is complete up to the frames when it gets its final name
// "crash-<pid>-<time>.pending"; the frames and "end" follow, so a record
// without "end" lost only (part of) its stack.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::platform {

inline constexpr std::string_view kPendingCrashSuffix = ".pending";

struct CrashRecordSetup {
  std::filesystem::path folder;
  // Written into every record as it stands; each line ends in "\n".
  std::string preamble;
};

// Installs the handlers, once per process; later calls only replace the
// folder and preamble. False when the folder path is too long or a handler
// could not be installed.
bool install_crash_signal_handlers(const CrashRecordSetup& setup);

// Names the uncaught exception that is about to end the process, for the
// record of the SIGABRT that follows (std::terminate's handler calls it).
// Line breaks become spaces and each text is cut to 512 bytes. Not for use
// inside a signal handler.
void set_crash_exception(std::string_view type, std::string_view value);

// The preamble line of one module.
std::string crash_module_line(std::uintptr_t start, std::uintptr_t size, std::string_view build_id,
                              std::string_view path);

}  // namespace korvane::platform
