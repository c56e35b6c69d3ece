// The crash-signal handlers: a record written with async-signal-safe calls,
// then the signal raised again under the disposition found at install time.
#include "platform/crash_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace korvane::platform {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr std::size_t kLongestExceptionText = 512;
constexpr std::size_t kMostFrames = 64;
// An unwind that hangs (the crash hit the loader's lock) ends the process
// rather than keep it alive without a window.
constexpr unsigned kUnwindSeconds = 2;

struct sigaction g_previous[kSignalCount];
char g_folder[PATH_MAX];
// Swapped whole at each install, never freed: a handler may be reading the old one.
std::atomic<const std::string*> g_preamble{nullptr};
char g_exception_type[kLongestExceptionText + 1];
char g_exception_value[kLongestExceptionText + 1];
std::atomic<bool> g_has_exception{false};
std::atomic<int> g_handling{0};  // 0 idle, 1 writing, 2 written
std::mutex g_install_mutex;
bool g_installed = false;
// The alternate stack of the installing thread: a stack overflow there still gets a record.
alignas(16) char g_alternate_stack[64 * 1024];

// A buffered writer over one descriptor, with number formatting of its own.
class RecordWriter {
 public:
  explicit RecordWriter(int fd) : fd_(fd) {}
  ~RecordWriter() { flush(); }

  void text(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      if (used_ == sizeof buffer_) flush();
      buffer_[used_++] = text[i];
    }
  }
  void text(const char* text) { this->text(text, std::strlen(text)); }
  void decimal(long long value) {
    char digits[24];
    std::size_t count = 0;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) text("-", 1);
    while (count > 0) text(&digits[--count], 1);
  }
  void hex(std::uintptr_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[2 * sizeof value];
    std::size_t count = 0;
    do {
      digits[count++] = kDigits[value & 0xf];
      value >>= 4;
    } while (value != 0);
    text("0x", 2);
    while (count > 0) text(&digits[--count], 1);
  }
  void flush() {
    std::size_t at = 0;
    while (at < used_) {
      const ssize_t written = ::write(fd_, buffer_ + at, used_ - at);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    used_ = 0;
  }

 private:
  int fd_;
  char buffer_[1024];
  std::size_t used_ = 0;
};

// "<folder>/crash-<pid>-<time><suffix>" into `out`; false when it does not fit.
bool record_path(char* out, std::size_t capacity, long long pid, long long time, const char* suffix) {
  std::size_t used = 0;
  auto append = [&](const char* text) {
    const std::size_t size = std::strlen(text);
    if (used + size + 1 > capacity) return false;
    std::memcpy(out + used, text, size);
    used += size;
    out[used] = '\0';
    return true;
  };
  auto append_number = [&](long long value) {
    char digits[24];
    std::size_t count = 0;
    unsigned long long magnitude = value < 0 ? 0 : static_cast<unsigned long long>(value);
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    char text[24];
    for (std::size_t i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
    return append(text);
  };
  out[0] = '\0';
  return append(g_folder) && append("/crash-") && append_number(pid) && append("-") && append_number(time) &&
         append(suffix);
}

struct UnwindFrames {
  std::uintptr_t addresses[kMostFrames];
  std::size_t count = 0;
};

_Unwind_Reason_Code collect_frame(_Unwind_Context* context, void* data) {
  auto& frames = *static_cast<UnwindFrames*>(data);
  if (frames.count == kMostFrames) return _URC_END_OF_STACK;
  const std::uintptr_t address = _Unwind_GetIP(context);
  if (address != 0) frames.addresses[frames.count++] = address;
  return _URC_NO_REASON;
}

std::uintptr_t interrupted_instruction(void* context) {
  if (context == nullptr) return 0;
  const auto* machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->pc);
#else
  (void)machine;
  return 0;
#endif
}

void write_frames(RecordWriter& writer, std::uintptr_t interrupted) {
  UnwindFrames frames;
  const unsigned previous_alarm = ::alarm(kUnwindSeconds);
  // The unwinder is not on the async-signal-safe list, but it only reads the
  // stack and the unwind tables; it runs after the record got its name, under
  // an alarm.
  _Unwind_Backtrace(collect_frame, &frames);
  ::alarm(previous_alarm);
  // The handler's own frames come before the interrupted one: skip them. When
  // the walk did not reach it, the interrupted instruction leads the whole walk.
  std::size_t first = 0;
  while (first < frames.count && frames.addresses[first] != interrupted) ++first;
  if (first == frames.count) {
    first = 0;
    if (interrupted != 0) {
      writer.text("frame ");
      writer.hex(interrupted);
      writer.text("\n");
    }
  }
  for (std::size_t i = first; i < frames.count; ++i) {
    writer.text("frame ");
    writer.hex(frames.addresses[i]);
    writer.text("\n");
  }
}

void write_record(int signal_number, const siginfo_t* info, void* context) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long pid = ::getpid();
  char temporary[PATH_MAX];
  char final_name[PATH_MAX];
  if (!record_path(temporary, sizeof temporary, pid, now.tv_sec, ".tmp") ||
      !record_path(final_name, sizeof final_name, pid, now.tv_sec, ".pending"))
    return;
  const int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  {
    RecordWriter writer(fd);
    writer.text("korvane-crash 1\nsignal ");
    writer.decimal(signal_number);
    writer.text("\ncode ");
    writer.decimal(info ? info->si_code : 0);
    writer.text("\naddress ");
    writer.hex(info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0);
    writer.text("\ntime ");
    writer.decimal(now.tv_sec);
    writer.text("\n");
    if (g_has_exception.load()) {
      writer.text("exception_type ");
      writer.text(g_exception_type);
      writer.text("\nexception_value ");
      writer.text(g_exception_value);
      writer.text("\n");
    }
    if (const std::string* preamble = g_preamble.load()) writer.text(preamble->data(), preamble->size());
    writer.flush();
    ::fsync(fd);
    ::rename(temporary, final_name);
    write_frames(writer, interrupted_instruction(context));
    writer.text("end\n");
  }
  ::fsync(fd);
  ::close(fd);
}

void on_crash_signal(int signal_number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  int expected = 0;
  if (g_handling.compare_exchange_strong(expected, 1)) {
    write_record(signal_number, info, context);
    g_handling.store(2);
  } else {
    // Another thread is writing the record: give it a moment before this
    // signal ends the process under it.
    for (int i = 0; i < 300 && g_handling.load() == 1; ++i) {
      timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kCrashSignals[i] == signal_number) ::sigaction(signal_number, &g_previous[i], nullptr);
  }
  errno = saved_errno;
  // Delivered once this handler returns (the signal is blocked meanwhile); a
  // fault would also recur when the instruction runs again.
  ::raise(signal_number);
}

void copy_line(char* out, std::string_view text) {
  const std::size_t size = std::min(text.size(), kLongestExceptionText);
  for (std::size_t i = 0; i < size; ++i) out[i] = (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
  out[size] = '\0';
}

}  // namespace

bool install_crash_signal_handlers(const CrashRecordSetup& setup) {
  std::lock_guard lock(g_install_mutex);
  const std::string folder = setup.folder.string();
  if (folder.empty() || folder.size() >= sizeof g_folder - 64) return false;
  std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
  g_preamble.store(new std::string(setup.preamble));
  if (g_installed) return true;

  // Loads and readies the unwinder now, outside any signal handler.
  UnwindFrames warm_up;
  _Unwind_Backtrace(collect_frame, &warm_up);

  stack_t alternate{};
  alternate.ss_sp = g_alternate_stack;
  alternate.ss_size = sizeof g_alternate_stack;
  alternate.ss_flags = 0;
  if (::sigaltstack(&alternate, nullptr) != 0) return false;

  struct sigaction action {};
  action.sa_sigaction = on_crash_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kCrashSignals[i], &action, &g_previous[i]) != 0) return false;
  }
  g_installed = true;
  return true;
}

void set_crash_exception(std::string_view type, std::string_view value) {
  copy_line(g_exception_type, type);
  copy_line(g_exception_value, value);
  g_has_exception.store(true);
}

std::string crash_module_line(std::uintptr_t start, std::uintptr_t size, std::string_view build_id,
                              std::string_view path) {
  static constexpr char kDigits[] = "0123456789abcdef";
  auto hex = [](std::uintptr_t value) {
    std::string digits;
    do {
      digits.insert(digits.begin(), kDigits[value & 0xf]);
      value >>= 4;
    } while (value != 0);
    return "0x" + digits;
  };
  std::string line = "module " + hex(start) + " " + hex(size) + " ";
  if (build_id.empty()) line += "-";
  for (unsigned char byte : build_id) {
    line += kDigits[byte >> 4];
    line += kDigits[byte & 0xf];
  }
  line += ' ';
  for (char c : path) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  return line;
}

}  // namespace korvane::platform
