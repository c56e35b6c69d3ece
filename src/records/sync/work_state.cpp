// Entry point of the work state record.
#include "records/sync/work_state.h"

namespace korvane::records {

std::string serialize_work_state(const WorkState& state) { return codec::to_compact(state); }

}  // namespace korvane::records
