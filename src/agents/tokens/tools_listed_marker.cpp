// Writing the marker once.
#include "agents/tokens/tools_listed_marker.h"

#include "base/atomic_file.h"

namespace korvane::agent_tokens {

void ToolsListedMarker::mark() const {
  // Losing the file in a crash costs nothing: the session it serves is gone too.
  std::call_once(once_, [this] { (void)try_write_file_atomic(file_, "", kPrivateFileMode, DiskFlush::skip); });
}

}  // namespace korvane::agent_tokens
