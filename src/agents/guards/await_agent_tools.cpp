// Waiting for the agent's tools: a poll of the marker's presence, bounded in time.
#include "agents/guards/await_agent_tools.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <thread>

namespace korvane::guards {
namespace {

enum class MarkerState { present, not_yet, never };

// With the marker present, `written` is its modification time.
MarkerState look_for(const std::string& marker, std::chrono::system_clock::time_point& written) {
  struct stat seen {};
  // lstat does not follow links, so a symbolic link counts as present even when its target is
  // missing, and the time read is the link's own.
  if (::lstat(marker.c_str(), &seen) == 0) {
    written = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(seen.st_mtim.tv_sec) + std::chrono::nanoseconds(seen.st_mtim.tv_nsec)));
    return MarkerState::present;
  }
  // Only a missing file can still appear; a folder that cannot be searched or a
  // path through a plain file will not change while the hook runs.
  return errno == ENOENT ? MarkerState::not_yet : MarkerState::never;
}

}  // namespace

std::chrono::milliseconds grace_left(std::chrono::system_clock::time_point written,
                                     std::chrono::system_clock::time_point now) {
  // Rounded up so that the wait never falls short: 0.4 ms left becomes 1 ms. A marker 300 ms old
  // leaves 700 ms.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(written + kAwaitGrace - now);
  // A marker 1500 ms old gives -500, raised to 0; one dated 200 ms ahead of now gives 1200, cut to
  // 1000.
  return std::clamp(left, std::chrono::milliseconds::zero(), kAwaitGrace);
}

std::optional<std::chrono::milliseconds> parse_await_limit(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The digit check also refuses "-5", which from_chars would accept because the count is a signed
  // type.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::chrono::milliseconds::rep value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits too many for the type pass the loop above and are caught here as an out-of-range error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const std::chrono::milliseconds limit{value};
  // 600000 is still accepted, 600001 is not.
  if (limit > kAwaitLongestLimit) return std::nullopt;
  return limit;
}

std::optional<int> run_await_agent_tools(CommandLine args) {
  if (!claims_call(args, kAwaitAgentToolsWord)) return std::nullopt;
  const GuardOptions options(args, {"--marker", "--limit-ms"});
  auto marker_option = options.get("--marker");
  auto limit_option = options.get("--limit-ms");
  if (!marker_option || marker_option->empty() || !limit_option) return 0;
  auto limit = parse_await_limit(*limit_option);
  if (!limit) return 0;

  const std::string marker(*marker_option);
  // The limit runs on the steady clock, so setting the system time cannot stretch or shorten it;
  // the marker's age needs the system clock, which file times are compared with.
  const auto deadline = std::chrono::steady_clock::now() + *limit;
  for (;;) {
    std::chrono::system_clock::time_point written;
    const MarkerState state = look_for(marker, written);
    if (state == MarkerState::present) {
      // The grace is not cut by the deadline: a marker found just before the limit can hold the
      // session up to a second past it.
      std::this_thread::sleep_for(grace_left(written, std::chrono::system_clock::now()));
      return 0;
    }
    if (state == MarkerState::never) return 0;
    const auto now = std::chrono::steady_clock::now();
    // Checked after the look, so even a limit of 0 looks for the marker once.
    if (now >= deadline) return 0;
    // With 20 ms left the sleep is 20 ms rather than 50, followed by one last look.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kAwaitPollInterval, deadline - now));
  }
}

}  // namespace korvane::guards
