// Finding a document by its role, and the model and effort its front matter names,
// read through the same calls the launches use.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "records/front_matter/front_matter_document.h"

namespace korvane::agent_docs {
namespace {

// One expected row of the table below. A nullopt means that reading the role's front matter must
// give no value for that field, which differs from an empty string.
struct RoleModel {
  std::string_view role;
  std::optional<std::string> model;
  std::optional<std::string> effort;
};

// Holds one row per embedded document, with roles written without ".md". Adding a document, or
// changing the model or effort in one, needs the matching change here. Rows are looked up by role,
// so their order does not affect the test.
const RoleModel kRoleModels[] = {
    {"product-manager", std::nullopt, std::nullopt},
    {"architect", std::nullopt, std::nullopt},
    {"designer", std::nullopt, std::nullopt},
    {"implementer", std::nullopt, std::nullopt},
    {"reviewer", "sonnet", "high"},
    {"release-manager", "sonnet", "high"},
    {"refactor-reviewer", std::nullopt, std::nullopt},
    {"security-reviewer", std::nullopt, std::nullopt},
    {"design-system-extractor", "sonnet", "medium"},
    {"project-profile-extractor", "sonnet", "medium"},
    {"task-suggester", "sonnet", "low"},
    {"ops-rules-extractor", "sonnet", "medium"},
    {"backlog-groomer", "sonnet", "medium"},
    {"chat", "opus", "high"},
    {"memory-consolidator", "sonnet", "medium"},
    {"matrix-curator", "sonnet", "medium"},
    {"review-harness", "opus", "medium"},
    {"review-security", "opus", "high"},
    {"review-performance", "sonnet", "high"},
    {"review-architecture", "opus", "high"},
    {"review-refactor", "sonnet", "medium"},
    {"review-planner", "sonnet", "low"},
    {"review-summary", "sonnet", "medium"},
};

// Compares the table with what the front matter yields, and also demands silence on stderr, since
// a dropped value shows up there as a warning.
TEST(AgentModel, EachRoleNamesTheModelAndEffortOfItsTable) {
  // The loop below visits only the rows of this table, so a document without a row would go
  // unnoticed. Comparing the counts first catches it.
  ASSERT_EQ(std::size(kRoleModels), builtin_agent_documents().size());
  for (const RoleModel& row : kRoleModels) {
    SCOPED_TRACE(std::string(row.role));
    ::testing::internal::CaptureStderr();
    // The call sits between starting and collecting the stderr capture. GoogleTest allows one
    // capture at a time, so each round must collect its own before the next begins.
    const AgentModel got = extract_agent_model(row.role);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no value of a document is dropped";
    EXPECT_EQ(got.model, row.model);
    EXPECT_EQ(got.effort, row.effort);
  }
}

// Feeds made-up documents to the reader to pin down which values survive and the exact warning
// text.
TEST(AgentModel, UnknownValuesAreDroppedWithOneLineEach) {
  struct Case {
    std::string_view text;
    AgentModel expected;
    std::string_view warning;
  };
  // Model and effort are judged separately: with `Opus` and `high`, the model is dropped for its
  // capital letter while the effort stays. An absent or empty value gives nullopt without a
  // warning; only a value outside the allowed list is reported.
  const Case cases[] = {
      {"---\nmodel: opus\neffort: high\n---\n\n# T\n", {"opus", "high"}, ""},
      {"---\nmodel: Opus\neffort: high\n---\n",
       {std::nullopt, "high"},
       "[extract_agent_model] unknown model `Opus` in agent frontmatter; dropping (allowed: haiku, "
       "sonnet, opus, fable)\n"},
      {"---\nmodel: sonnet\neffort: max\n---\n",
       {"sonnet", std::nullopt},
       "[extract_agent_effort] unknown effort `max` in agent frontmatter; dropping (allowed: low, "
       "medium, high)\n"},
      // No closing line: no front matter at all.
      {"---\nmodel: opus\neffort: high\n", {}, ""},
      // The first model line decides, even when it is empty.
      {"---\nmodel:\nmodel: opus\n---\n", {}, ""},
      {"# No front matter\nmodel: opus\n", {}, ""},
      // Values are taken literally: a quoted one is not a known model.
      {"---\nmodel: \"opus\"\n---\n",
       {},
       "[extract_agent_model] unknown model `\"opus\"` in agent frontmatter; dropping (allowed: haiku, "
       "sonnet, opus, fable)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    ::testing::internal::CaptureStderr();
    // Takes the document text itself, where extract_agent_model takes a role, so cases need no
    // embedded document.
    EXPECT_EQ(read_agent_model(c.text), c.expected);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
  }
}

TEST(AgentDocumentLookup, MatchesTheRoleExactly) {
  ASSERT_TRUE(builtin_agent_document("chat").has_value());
  EXPECT_TRUE(builtin_agent_document("chat")->starts_with("---\nname: chat\n"));
  // Near misses of a real role: changed case, the file extension, surrounding spaces, a path
  // prefix and a trailing line feed. The lookup neither trims nor normalises, so each of them must
  // find nothing.
  for (std::string_view miss : {"Chat", "chat.md", " chat", "chat ", "", "../chat", "chat\n"}) {
    EXPECT_FALSE(builtin_agent_document(miss).has_value()) << "'" << miss << "'";
  }
  // The lens head and the task sub-review are separate documents.
  const auto lens = builtin_agent_document("review-security");
  const auto sub_review = builtin_agent_document("security-reviewer");
  ASSERT_TRUE(lens && sub_review);
  EXPECT_NE(lens->find("# Lens focus: security"), std::string_view::npos);
  EXPECT_NE(sub_review->find("# Security Reviewer Agent"), std::string_view::npos);
  // An unknown role gives the same empty result as a document that names neither value, so callers
  // cannot tell the two apart from this result alone.
  EXPECT_EQ(extract_agent_model("no-such-role"), AgentModel{});
  EXPECT_EQ(missing_agent_document_message("chat.md"), "No embedded agent prompt for 'chat.md'");

  for (const BuiltinAgentDocument& document : builtin_agent_documents()) {
    // Cuts the three characters of ".md": "chat.md" has seven, which leaves "chat".
    const std::string role(document.name.substr(0, document.name.size() - 3));
    const auto found = builtin_agent_document(role);
    ASSERT_TRUE(found.has_value()) << role;
    // Compares addresses, not contents. Equal text at another address would fail here.
    EXPECT_EQ(found->data(), document.text.data()) << "the table's own text, not a copy";
  }
}

// Checks that each lens document splits into front matter and a body that starts directly at its
// title. The blank line after the front matter and the final line feed are both gone from that
// body.
TEST(AgentDocumentLookup, LensHeadsGiveTheirFocusBody) {
  for (std::string_view lens : {"security", "performance", "architecture", "refactor"}) {
    const std::string role = "review-" + std::string(lens);
    const auto text = builtin_agent_document(role);
    ASSERT_TRUE(text.has_value()) << role;
    const auto body = records::lens_head(*text);
    ASSERT_TRUE(body.has_value()) << role;
    EXPECT_TRUE(body->starts_with("# Lens focus: " + std::string(lens) + "\n")) << role;
    EXPECT_FALSE(body->ends_with("\n")) << "trimmed";
  }
}

}  // namespace
}  // namespace korvane::agent_docs
