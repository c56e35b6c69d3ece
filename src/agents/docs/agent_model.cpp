// Reading the model and effort lines of an agent document's front matter.
#include "agents/docs/agent_model.h"

#include <algorithm>
#include <cstdio>

#include "agents/docs/builtin_agent_documents.h"
#include "records/front_matter/front_matter_document.h"

namespace korvane::agent_docs {
namespace {

template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& values) {
  std::string text;
  for (std::string_view value : values) {
    if (!text.empty()) text += ", ";
    text += value;
  }
  return text;
}

// The value of `key` when it is one of `allowed`; any other value is dropped with a
// line that names the operation, the value and the allowed list.
template <std::size_t N>
std::optional<std::string> allowed_value(std::string_view document, std::string_view key,
                                         const std::array<std::string_view, N>& allowed, std::string_view operation,
                                         std::string_view what) {
  auto value = records::frontmatter_value(document, key);
  if (!value) return std::nullopt;
  if (std::find(allowed.begin(), allowed.end(), *value) != allowed.end()) return value;
  const std::string line = "[" + std::string(operation) + "] unknown " + std::string(what) + " `" + *value +
                           "` in agent frontmatter; dropping (allowed: " + joined(allowed) + ")\n";
  std::fputs(line.c_str(), stderr);
  return std::nullopt;
}

}  // namespace

AgentModel read_agent_model(std::string_view document) {
  return AgentModel{
      .model = allowed_value(document, "model:", kAgentModels, "extract_agent_model", "model"),
      .effort = allowed_value(document, "effort:", kAgentEfforts, "extract_agent_effort", "effort"),
  };
}

AgentModel extract_agent_model(std::string_view role) {
  const auto document = builtin_agent_document(role);
  if (!document) return {};
  return read_agent_model(*document);
}

}  // namespace korvane::agent_docs
