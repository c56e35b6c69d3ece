// When a result an agent derived from the project still stands: it was made
// from what the project is now (the stored digest equals the current one) and
// less than a week ago.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::project_knowledge {

inline constexpr std::chrono::seconds kKnowledgeFreshFor{604800};

// False without a stored digest, with another one, or with a `completed_at`
// that does not parse as RFC 3339; an age of exactly a week is stale, and a
// time in the future is fresh.
bool knowledge_is_fresh(const std::optional<std::string>& stored_digest, std::string_view current_digest,
                        const std::optional<std::string>& completed_at,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace korvane::project_knowledge
