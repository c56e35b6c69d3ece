// SIGPIPE ignored for the whole process.
#include "platform/broken_pipe.h"

#include <csignal>

namespace korvane::platform {

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace korvane::platform
