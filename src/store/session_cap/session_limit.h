// The refusal of an agent start when the live terminal sessions fill the cap,
// in the one wording every launcher gives (the terminal manager's own insertion
// refusal and the suggester's busy text are worded apart on purpose).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result.h"

namespace korvane {

// Nothing while `live` is below `cap`; otherwise "Concurrency limit reached:
// <live>/<cap> sessions active. Wait for a session to complete or abort one first."
Result<void> refuse_at_session_cap(std::size_t live, std::uint32_t cap);

}  // namespace korvane
