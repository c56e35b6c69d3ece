// The body of `import_external`: a task made from an item of an external tracker.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::creation {

struct ImportExternalRequest {
  std::string source_system;
  std::string source_id;  // kept as text, so a tracker's number "42" loads back as "42"
  std::optional<std::string> source_url;
  std::optional<std::string> external_title;
  std::optional<std::string> task_type;
  std::optional<std::string> base_branch_override;
};

// The title: `external_title`, else "Importing {id} — scoping in progress".
std::string import_title(const ImportExternalRequest& request);

// "**Imported Issue**" and the source lines, joined by line breaks.
std::string import_body(const ImportExternalRequest& request);

// Priority "normal", source "imported", no owner stamp, attachments, README refresh or
// analytics; asks for the "import external" artifact commit.
Result<records::TaskDetail> import_external(state::AppState& state, const ImportExternalRequest& request);

}  // namespace korvane::creation
