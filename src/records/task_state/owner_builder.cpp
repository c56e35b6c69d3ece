// The owner record's spelling of the identity sources.
#include "records/task_state/owner_builder.h"

#include <array>
#include <cstddef>

namespace korvane::records {

std::string_view owner_source_text(IdentitySource source) {
  static constexpr std::array<std::string_view, 3> texts{"github", "git-config", "device-id"};
  return texts[static_cast<std::size_t>(source)];
}

}  // namespace korvane::records
