// The base list of tools refused to read-only stage agents.
#include "base/messages/disallowed_tools.h"

namespace korvane::messages {

std::vector<std::string> disallowed_tools_list(std::span<const std::string> extra) {
  std::vector<std::string> tools{"Edit", "Write", "Bash", "NotebookEdit"};
  tools.insert(tools.end(), extra.begin(), extra.end());
  return tools;
}

}  // namespace korvane::messages
