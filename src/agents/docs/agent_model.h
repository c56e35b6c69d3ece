// The model and reasoning effort an agent is started with, as its role's document
// names them in its front matter. Values outside the known lists are dropped with one
// line on standard error; the launch then leaves the choice to its own fallback.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::agent_docs {

inline constexpr std::array<std::string_view, 4> kAgentModels{"haiku", "sonnet", "opus", "fable"};
inline constexpr std::array<std::string_view, 3> kAgentEfforts{"low", "medium", "high"};

struct AgentModel {
  std::optional<std::string> model;
  std::optional<std::string> effort;
  bool operator==(const AgentModel&) const = default;
};

// From one document's text; the `model:` and `effort:` lines of its front matter.
AgentModel read_agent_model(std::string_view document);

// From the built-in document of `role`; an unknown role names neither.
AgentModel extract_agent_model(std::string_view role);

}  // namespace korvane::agent_docs
