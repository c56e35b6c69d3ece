// The base list of tools refused to read-only stage agents.
#include "base/messages/disallowed_tools.h"

#include <gtest/gtest.h>

namespace korvane::messages {
namespace {

using Tools = std::vector<std::string>;

TEST(DisallowedToolsList, BaseFourThenTheExtraAsGiven) {
  EXPECT_EQ(disallowed_tools_list({}), (Tools{"Edit", "Write", "Bash", "NotebookEdit"}));
  const Tools extra{"WebFetch", "Bash"};
  EXPECT_EQ(disallowed_tools_list(extra), (Tools{"Edit", "Write", "Bash", "NotebookEdit", "WebFetch", "Bash"}));
  EXPECT_EQ(extra, (Tools{"WebFetch", "Bash"}));
}

}  // namespace
}  // namespace korvane::messages
