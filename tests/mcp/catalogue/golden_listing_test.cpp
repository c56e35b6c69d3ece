// The tools/list answers byte for byte as the server puts them on the stream,
// against checked-in files: the orchestrating client's (73 tools), a stage
// agent's (50), a chat agent's (50) and an agent's without a stage (49). The
// files change only on purpose; a mismatch leaves the answer beside the test's
// temporary files for review. The listings the application keeps are the same
// bytes as those written anew, and each kind of caller shares one.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "listing_dispatcher.h"
#include "mcp/catalogue/tool_listing.h"
#include "mcp/rpc/tool_methods.h"
#include "support/build_paths.h"
#include "support/text_files.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;

std::string tools_list_answer(const Caller& caller, McpDispatcher& dispatcher) {
  JsonRpcRequest request{"2.0", nlohmann::json(1), "tools/list", std::nullopt};
  return to_compact_text(handle_tools_list(request, caller, dispatcher));
}

TEST(GoldenListing, AnswersMatchTheCheckedInFiles) {
  struct Case {
    const char* file;
    bool is_agent;
    std::optional<std::string> stage;
  };
  const Case cases[] = {
      {"tools_list_orchestrator.json", false, std::nullopt},
      {"tools_list_implementation.json", true, "implementation"},
      {"tools_list_chat.json", true, "chat"},
      {"tools_list_no_stage.json", true, std::nullopt},
  };
  const fs::path golden_dir = fs::path(support::source_dir()) / "tests/mcp/catalogue/golden";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Caller caller;
    caller.is_agent = c.is_agent;
    caller.stage = c.stage;
    testing::ListingDispatcher fresh;
    testing::KeptListingDispatcher kept;
    // The file holds the answer and one closing line break.
    const std::string golden = support::read_text(golden_dir / c.file);
    const std::string answer = tools_list_answer(caller, fresh) + "\n";
    EXPECT_EQ(tools_list_answer(caller, kept) + "\n", answer);
    if (answer == golden) continue;
    const fs::path actual = fs::path(::testing::TempDir()) / c.file;
    support::write_text(actual, answer);
    ADD_FAILURE() << "the answer differs from " << (golden_dir / c.file) << "; it is in " << actual;
  }
}

TEST(KeptListing, EachKindOfCallerSharesOneTextWhateverItsStageIsCalled) {
  Caller orchestrator;
  Caller implementer;
  implementer.is_agent = true;
  implementer.stage = "implementation";
  Caller same_stage_again = implementer;
  // A stage text no stage has: the agent sees no context tool, like one without a stage.
  Caller unknown_stage;
  unknown_stage.is_agent = true;
  unknown_stage.stage = "no-such-stage-" + std::string(200, 'x');
  Caller no_stage;
  no_stage.is_agent = true;
  EXPECT_EQ(kept_tools_list_text(orchestrator), kept_tools_list_text(Caller{}));
  EXPECT_EQ(kept_tools_list_text(implementer), kept_tools_list_text(same_stage_again));
  EXPECT_EQ(kept_tools_list_text(unknown_stage), kept_tools_list_text(no_stage));
  EXPECT_NE(*kept_tools_list_text(implementer), *kept_tools_list_text(no_stage));
  EXPECT_NE(*kept_tools_list_text(orchestrator), *kept_tools_list_text(implementer));
}

}  // namespace
}  // namespace korvane::mcp
