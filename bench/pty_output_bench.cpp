// Terminal output to the front end: a child in a real pseudo-terminal prints
// 50 MB, and the session reader turns every read into a "pty:output" event for
// the shell's emitter (base64 in JSON, as the page gets it); throughput in MB/s
// from the spawn to "pty:exit". Then the latency from a write in the child to its
// event: the child prints its own wall-clock time every 10 ms, the emitter
// compares it with the time the event reaches it; median and 99th percentile.
// Run: korvane-pty-output-bench [megabytes] [latency-samples]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "platform/pty_posix.h"
#include "platform/shell.h"
#include "agents/pty/posix_pty_input.h"
#include "agents/pty/posix_session_process.h"
#include "agents/pty/session_reader.h"

namespace {

using namespace korvane;

std::int64_t wall_nanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An emitter that only counts (and, for the latency run, reads the child's clock).
class CountingShell : public platform::AppHandle {
 public:
  bool is_main_thread() const override { return false; }
  Result<void> run_on_main_thread(std::function<void()> task) override {
    task();
    return {};
  }
  Result<void> emit_to_all(const std::string& event, const std::string& payload_json) override {
    const std::int64_t arrived = wall_nanoseconds();
    std::lock_guard held(mutex_);
    if (event == "pty:exit") {
      ended_ = true;
      done_.notify_all();
      return {};
    }
    ++events_;
    json_bytes_ += payload_json.size();
    auto data = payload_json.find("\"data\":\"");
    if (data == std::string::npos) return {};
    auto bytes = decode_base64_strict(std::string_view(payload_json).substr(data + 8, payload_json.size() - data - 10));
    if (!bytes) return {};
    raw_bytes_ += bytes->size();
    if (timestamps_) {
      line_ += *bytes;
      for (auto end = line_.find('\n'); end != std::string::npos; end = line_.find('\n')) {
        const std::string line = line_.substr(0, end);
        line_.erase(0, end + 1);
        if (!line.empty() && line.find_first_not_of("0123456789\r") == std::string::npos)
          latencies_us_.push_back(static_cast<double>(arrived - std::stoll(line)) / 1000.0);
      }
    }
    return {};
  }

  void wait_for_exit() {
    std::unique_lock held(mutex_);
    done_.wait(held, [&] { return ended_; });
  }

  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  bool timestamps_ = false;
  std::string line_;
  std::uint64_t events_ = 0, json_bytes_ = 0, raw_bytes_ = 0;
  std::vector<double> latencies_us_;
};

// Runs `script` in a terminal with raw output and follows it to its end.
std::shared_ptr<CountingShell> run_session(const std::string& script, bool timestamps) {
  auto shell = std::make_shared<CountingShell>();
  shell->timestamps_ = timestamps;
  auto terminal = platform::PosixPty::spawn({.program = "sh", .args = {"-c", "stty -opost -echo; " + script}});
  if (!terminal) {
    std::fprintf(stderr, "cannot start: %s\n", terminal.error().c_str());
    std::exit(1);
  }
  std::shared_ptr<platform::PosixPty> shared = std::move(*terminal);
  auto session = std::make_shared<pty::PtySession>(
      "bench", "bench-task", "implementation", pty::posix_session_process(shared), pty::posix_session_input(shared));
  if (!pty::start_session_reader(pty::reader_context_of(session, shared, shell))) std::exit(1);
  shell->wait_for_exit();
  return shell;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 50;
  const long samples = argc > 2 ? std::atol(argv[2]) : 300;

  const auto start = std::chrono::steady_clock::now();
  auto burst = run_session("head -c " + std::to_string(megabytes * 1024 * 1024) + " /dev/zero | tr '\\0' x", false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double mb = static_cast<double>(burst->raw_bytes_) / (1024.0 * 1024.0);
  std::printf("throughput: %.1f MB in %.3f s = %.1f MB/s through the terminal to the emitter\n", mb, seconds,
              mb / seconds);
  std::printf("            %llu events, %.0f bytes of output per event, %.1f MB of event JSON\n",
              static_cast<unsigned long long>(burst->events_), static_cast<double>(burst->raw_bytes_) / burst->events_,
              static_cast<double>(burst->json_bytes_) / (1024.0 * 1024.0));

  auto clocked = run_session(
      "i=0; while [ $i -lt " + std::to_string(samples) + " ]; do date +%s%N; sleep 0.01; i=$((i+1)); done", true);
  std::printf("latency (write in the child to its event): median %.0f us, p99 %.0f us, max %.0f us over %zu writes\n",
              percentile(clocked->latencies_us_, 0.5), percentile(clocked->latencies_us_, 0.99),
              percentile(clocked->latencies_us_, 1.0), clocked->latencies_us_.size());
  return 0;
}
