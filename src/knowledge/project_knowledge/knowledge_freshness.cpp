// The freshness rule of derived project knowledge.
#include "knowledge/project_knowledge/knowledge_freshness.h"

#include "base/rfc3339_instant.h"

namespace korvane::project_knowledge {

// The digest is compared before the time is parsed, so a changed project is stale whatever its
// age; the subtraction is signed, which gives a future completion a negative age that passes as
// fresh.
bool knowledge_is_fresh(const std::optional<std::string>& stored_digest, std::string_view current_digest,
                        const std::optional<std::string>& completed_at, std::chrono::system_clock::time_point now) {
  if (!stored_digest || *stored_digest != current_digest || !completed_at) return false;
  const auto completed = parse_rfc3339(*completed_at);
  if (!completed) return false;
  return now - *completed < kKnowledgeFreshFor;
}

}  // namespace korvane::project_knowledge
