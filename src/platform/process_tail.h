// run_process for children whose output may have no end: only the last bytes
// of each stream are kept, while everything is still read so the child never
// stalls on a full pipe.
#pragma once

#include <cstddef>

#include "platform/process.h"

namespace korvane::platform {

// As run_process, keeping at most the last `output_limit` bytes of stdout and
// of stderr.
Result<ProcessResult> run_process_keeping_tail(const ProcessCommand& command, std::size_t output_limit);

}  // namespace korvane::platform
