// Finding a built-in agent document by its role.
#include "agents/docs/builtin_agent_documents.h"

#include <string>

namespace korvane::agent_docs {

namespace {
constexpr std::string_view kExtension = ".md";
}  // namespace

std::optional<std::string_view> builtin_agent_document(std::string_view role) {
  for (const BuiltinAgentDocument& document : builtin_agent_documents()) {
    std::string_view name = document.name;
    // Must come before the suffix is cut: remove_suffix on a name shorter than the extension is
    // undefined behaviour.
    if (!name.ends_with(kExtension)) continue;
    name.remove_suffix(kExtension.size());
    // An entry "chat.md" is compared as "chat". The result is a view into the table, not a copy,
    // and the first match wins.
    if (name == role) return document.text;
  }
  return std::nullopt;
}

std::string missing_agent_document_message(std::string_view role) {
  return "No embedded agent prompt for '" + std::string(role) + "'";
}

}  // namespace korvane::agent_docs
