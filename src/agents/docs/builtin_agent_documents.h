// The 23 built-in agent documents: one markdown text per agent role, compiled into the
// program (nothing on disk replaces them). A launch finds its role's text here and reads
// the model and effort from the front matter (agent_model.h).
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace korvane::agent_docs {

struct BuiltinAgentDocument {
  std::string_view name;    // "<role>.md"
  std::string_view text;    // the whole document, front matter included
  std::string_view sha256;  // of `text`, 64 lower-case hexadecimal characters, taken at build time
};

// All documents in their fixed order; the table lives as long as the program.
std::span<const BuiltinAgentDocument> builtin_agent_documents();

// The text of `<role>.md`: an exact, case-sensitive match of the role against each name
// without its ".md" (so "chat.md" finds nothing). No allocation; safe from any thread.
std::optional<std::string_view> builtin_agent_document(std::string_view role);

// The message every caller gives for a role without a document.
std::string missing_agent_document_message(std::string_view role);

}  // namespace korvane::agent_docs
