// Reading crash records and making fatal events of them.
#include "services/crash_reporting/pending_crash.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <system_error>

#include "base/text_lines.h"
#include "platform/crash_signals.h"

namespace korvane::crash_reporting {
namespace {

// Turns the text record that a crash left behind into a fatal event. pending_crash_files lists the
// records in a folder, parse_pending_crash reads the text of one into a PendingCrash, and
// fatal_event_of builds the event from that; opening the file in between is the caller's part. The
// parser is lenient: only this header and a readable signal line are required, and another line
// that is missing or malformed costs just its own value. Nothing is kept between calls.
constexpr std::string_view kRecordHeader = "korvane-crash 1";

// Takes the whole text or nothing: "12" gives 12, while "12x", "" and a number too large for
// Number give none. Base 16 demands the "0x", which has to come off first because from_chars does
// not accept it.
template <typename Number>
std::optional<Number> number_of(std::string_view text, int base = 10) {
  if (base == 16) {
    if (!text.starts_with("0x")) return std::nullopt;
    text.remove_prefix(2);
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Hex digits to raw bytes: "a1b2" becomes the two bytes 0xA1 0xB2. "-", an odd number of digits or
// a character that is no hex digit gives an empty id, and module_of still keeps the module.
std::string build_id_bytes(std::string_view hex) {
  std::string bytes;
  if (hex == "-" || hex.size() % 2 != 0) return bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    // The end check catches a pair such as "1g", which from_chars reads as 1 after a single digit.
    if (error != std::errc() || end != hex.data() + i + 2) return {};
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// "module 0x<start> 0x<size> <build id> <path>"; the path may hold spaces.
std::optional<platform::LoadedModule> module_of(std::string_view rest) {
  const auto first = rest.find(' ');
  const auto second = rest.find(' ', first + 1);
  const auto third = rest.find(' ', second + 1);
  // All three must be tested: after a failed search npos + 1 wraps to 0, so the next search starts
  // over and may find an earlier space.
  if (first == std::string_view::npos || second == std::string_view::npos || third == std::string_view::npos)
    return std::nullopt;
  const auto start = number_of<std::uintptr_t>(rest.substr(0, first), 16);
  const auto size = number_of<std::uintptr_t>(rest.substr(first + 1, second - first - 1), 16);
  if (!start || !size) return std::nullopt;
  return platform::LoadedModule{std::string(rest.substr(third + 1)), *start, *size,
                                build_id_bytes(rest.substr(second + 1, third - second - 1))};
}

const char* signal_description(int signal) {
  switch (signal) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating-point exception";
    case SIGILL: return "Illegal instruction";
    case SIGABRT: return "Aborted";
    default: return "Fatal signal";
  }
}

}  // namespace

// One line per module in the given order, without the record header, so this text alone is no
// record to parse_pending_crash.
std::string crash_record_preamble(const std::vector<platform::LoadedModule>& modules) {
  std::string preamble;
  for (const platform::LoadedModule& module : modules)
    preamble += platform::crash_module_line(module.start, module.size, module.build_id, module.path);
  return preamble;
}

std::optional<PendingCrash> parse_pending_crash(std::string_view text) {
  const auto lines = split_lines(text);
  // The whole line has to match, so a header with another number after the name is refused too.
  if (lines.empty() || lines.front() != kRecordHeader) return std::nullopt;
  PendingCrash crash;
  bool has_signal = false;
  // The header passes through this loop as well; its key matches no branch. Single values may come
  // in any order, while frame and module lines add up in the order they stand.
  for (std::string_view line : lines) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, space);
    const std::string_view rest = line.substr(space + 1);
    if (key == "signal") {
      // crash.signal is 0 by default and cannot tell "not read" from a value, hence the separate
      // flag; an unreadable number leaves it false.
      if (auto value = number_of<int>(rest)) {
        crash.signal = *value;
        has_signal = true;
      }
    } else if (key == "code") {
      crash.code = number_of<int>(rest).value_or(0);
    } else if (key == "address") {
      crash.fault_address = number_of<std::uintptr_t>(rest, 16).value_or(0);
    } else if (key == "time") {
      if (auto seconds = number_of<long long>(rest))
        crash.time = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
    } else if (key == "exception_type") {
      crash.exception_type = std::string(rest);
    } else if (key == "exception_value") {
      crash.exception_value = std::string(rest);
    } else if (key == "frame") {
      // Line order becomes stack order, so the record has to list the innermost frame first. An
      // unreadable address is left out, not stored as 0.
      if (auto address = number_of<std::uintptr_t>(rest, 16)) crash.frames.push_back(*address);
    } else if (key == "module") {
      if (auto module = module_of(rest)) crash.modules.push_back(std::move(*module));
    }
  }
  if (!has_signal) return std::nullopt;
  return crash;
}

std::string signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal " + std::to_string(signal);
  }
}

// exception_type decides the shape. With it, type and value come from the record; without it they
// come from the signal, so SIGSEGV gives type "SIGSEGV", value "Segmentation fault" and mechanism
// "signalhandler". An exception_value without a type is not used.
CrashEvent fatal_event_of(const PendingCrash& crash) {
  CrashEvent event;
  event.level = EventLevel::fatal;
  event.timestamp = crash.time;

  ExceptionInfo exception;
  Mechanism mechanism;
  mechanism.handled = false;
  // Filled in for both shapes, so an uncaught exception keeps its signal number and code too.
  mechanism.meta =
      nlohmann::json{{"signal", {{"number", crash.signal}, {"code", crash.code}, {"name", signal_name(crash.signal)}}}};
  if (crash.exception_type) {
    exception.type = *crash.exception_type;
    exception.value = crash.exception_value;
    mechanism.type = "terminate";
  } else {
    exception.type = signal_name(crash.signal);
    exception.value = std::string(signal_description(crash.signal));
    mechanism.type = "signalhandler";
  }
  exception.mechanism = std::move(mechanism);
  // Without frames the stack trace stays unset instead of being an empty one.
  if (!crash.frames.empty()) exception.stacktrace = address_only_stack(crash.frames);
  event.exceptions.push_back(std::move(exception));
  event.debug_images = debug_images_for(crash.frames, crash.modules);
  return event;
}

// A missing or unreadable folder gives an empty list: the iterator reports through the error code
// and the loop never starts.
std::vector<std::filesystem::path> pending_crash_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::path& path = it->path();
    // An error from is_regular_file skips this entry only, since increment overwrites the code
    // before the loop tests it.
    if (path.extension() == platform::kPendingCrashSuffix && it->is_regular_file(error)) files.push_back(path);
  }
  // Directory order is unspecified. This is text order, so "crash-10" comes before "crash-9".
  std::ranges::sort(files);
  return files;
}

void remove_unfinished_crash_records(const std::filesystem::path& folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Both ends of the name must match, so "notes.tmp" stays.
    if (name.starts_with("crash-") && it->path().extension() == ".tmp") {
      // A removal that fails is passed over and the walk goes on.
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

}  // namespace korvane::crash_reporting
