// The sign that an agent's MCP session has listed its tools: an empty file the
// agent's session-start hook waits for before the CLI sends its first turn.
#pragma once

#include <filesystem>
#include <mutex>

namespace korvane::agent_tokens {

class ToolsListedMarker {
 public:
  explicit ToolsListedMarker(std::filesystem::path file) : file_(std::move(file)) {}
  ToolsListedMarker(const ToolsListedMarker&) = delete;
  ToolsListedMarker& operator=(const ToolsListedMarker&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Creates the empty file, private to the user, the first time only: every
  // later listing of the same token costs nothing. A link at the path is
  // replaced, never followed. A failure is not retried: the hook's time limit
  // still lets the session start.
  void mark() const;

 private:
  std::filesystem::path file_;
  mutable std::once_flag once_;
};

}  // namespace korvane::agent_tokens
