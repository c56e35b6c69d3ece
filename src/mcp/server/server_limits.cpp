// Descriptor limit and the caps derived from it.
#include "mcp/server/server_limits.h"

#include <sys/resource.h>

#include <algorithm>

namespace korvane::mcp {
namespace {

constexpr std::size_t kMinimumReserve = 256;
constexpr std::size_t kMostConnections = 1024;
constexpr std::size_t kMostTokenlessStreams = 32;
// Enough for every cap here; a hard limit of a billion (some containers) is
// not passed on to every program the application starts.
constexpr rlim_t kHighestRaise = 65536;

}  // namespace

ServerLimits with_derived_caps(ServerLimits limits, std::size_t descriptors) {
  const std::size_t reserve = std::max(kMinimumReserve, descriptors / 2);
  const std::size_t spare = descriptors > reserve ? descriptors - reserve : 0;
  if (limits.max_connections == 0) limits.max_connections = std::clamp<std::size_t>(spare, 2, kMostConnections);
  if (limits.max_streams == 0) limits.max_streams = std::max<std::size_t>(1, limits.max_connections / 2);
  if (limits.max_tokenless_streams == 0)
    limits.max_tokenless_streams = std::clamp<std::size_t>(limits.max_streams / 16, 1, kMostTokenlessStreams);
  return limits;
}

std::size_t raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  const rlim_t target = std::min(limit.rlim_max, kHighestRaise);
  if (limit.rlim_cur < target) {
    rlimit raised = limit;
    raised.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(1) << 20;
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace korvane::mcp
