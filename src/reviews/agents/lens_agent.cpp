// Launch values of the lens agents.
#include "reviews/agents/lens_agent.h"

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "base/utf8.h"
#include "records/front_matter/front_matter_document.h"

namespace korvane::review_agents {
namespace {

// Assembles the spawn parameters for an agent that reviews one scope through a single lens.
// lens_launch takes model settings from the documents of the lens and of the shared harness role,
// the user prompt from lens_prompt and the system prompt from the harness document.
// lens_focus_text picks the focus text, using document_body to strip front matter, and its result
// goes into the prompt as an optional section. Nothing is started and no state is kept here.
constexpr std::string_view kHarnessRole = "review-harness";

constexpr std::string_view kFetchYourself =
    "Make this call yourself: it must be your own direct tool call and your first tool call. Do NOT delegate the "
    "fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay — spawning a helper to load context stalls "
    "the session on an unloaded tool schema and forces the builder to restart.";

// A document's body: after the line that closes its front matter, when it opens with one.
std::string_view document_body(std::string_view text) {
  if (!text.starts_with("---")) return text;
  // Skips the three opening dashes. A text that merely starts with dashes and does not split is
  // returned whole, not dropped.
  auto split = records::split_frontmatter(text.substr(3));
  if (!split) return text;
  // rest still begins with the remainder of the closing line, so the body starts after the next
  // newline; without one there is no body and the view is empty.
  const auto line_end = split->rest.find('\n');
  return line_end == std::string_view::npos ? std::string_view() : split->rest.substr(line_end + 1);
}

std::string working_context_block(const std::string& review_id, const std::string& lens) {
  return "## Load Your Working Context First\n\nYour working context for this review run is delivered through a tool "
         "call. Before reviewing any code, call the `korvane_get_review_context` tool with `review_id` \"" +
         review_id + "\" and `lens` \"" + lens +
         "\" and read the result in full, then follow it. This run may be looked at through several lenses at once — "
         "passing your own lens is what narrows the briefing to the findings you own.\n\n" +
         std::string(kFetchYourself);
}

std::string lens_prompt(const std::string& review_id, const std::string& lens,
                        const std::optional<std::string>& focus) {
  // The section brings its own trailing blank line, so with no focus the prompt closes up without
  // a gap.
  const std::string focus_section =
      focus ? "## Lens-specific focus (" + lens + ")\n\n" + *focus + "\n\n" : std::string();
  return "# Review run " + review_id + "\n\nYou are running a " + lens +
         " review. Work through the shared review workflow: fetch your briefing first, re-validate the prior open "
         "findings before hunting for new ones, report only through the review tools, and stay within the resolved "
         "scope.\n\n" +
         working_context_block(review_id, lens) + "\n\n" + focus_section +
         "## When you are done\n\nAfter you have re-validated every prior open finding and reported every new finding, "
         "call `korvane_complete_review_run` with `review_id` \"" +
         review_id + "\" and `lens` \"" + lens +
         "\" to finish YOUR lens's pass. Other lenses may still be reviewing this same scope; the run settles once "
         "they "
         "all finish.";
}

}  // namespace

std::vector<std::string> lens_disallowed_tools(const std::string& lens) {
  std::vector<std::string> tools{"Edit", "Write", "MultiEdit", "NotebookEdit"};
  // The comparison is exact and case-sensitive, so a name that differs from "security" in any way
  // loses the web tools too.
  if (lens != "security") {
    tools.emplace_back("WebSearch");
    tools.emplace_back("WebFetch");
  }
  return tools;
}

std::optional<std::string> lens_focus_text(const std::string& lens, const std::optional<std::string>& lens_head) {
  if (lens_head) {
    const std::string_view trimmed = trim_white_space(*lens_head);
    // trimmed is only a view, so the result is copied out. A blank head falls through to the
    // built-in document instead of giving an empty focus.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  const auto document = agent_docs::builtin_agent_document("review-" + lens);
  if (!document) return std::nullopt;
  const std::string_view body = trim_white_space(document_body(*document));
  if (body.empty()) return std::nullopt;
  return std::string(body);
}

pty::StageSpawnParams lens_launch(const std::filesystem::path& checkout, const std::string& review_id,
                                  const std::string& lens, const std::optional<std::string>& lens_head) {
  const agent_docs::AgentModel head = agent_docs::extract_agent_model("review-" + lens);
  const agent_docs::AgentModel harness = agent_docs::extract_agent_model(kHarnessRole);
  pty::StageSpawnParams params;
  params.cwd = checkout;
  params.task_id = review_id;
  params.stage = "review-run";
  params.prompt = lens_prompt(review_id, lens, lens_focus_text(lens, lens_head));
  // A missing harness document gives an empty system prompt, not a failed launch.
  params.system_prompt = std::string(agent_docs::builtin_agent_document(kHarnessRole).value_or(""));
  params.permission_mode = "bypassPermissions";
  params.max_turns = 200;
  params.disallowed_tools = lens_disallowed_tools(lens);
  params.print_mode = true;
  params.max_retries = 0;
  // Model and effort fall back separately: a lens document that sets only a model keeps it and
  // takes the effort from the harness document, or "medium" when that has none either.
  params.model = head.model.value_or(harness.model.value_or("sonnet"));
  params.effort = head.effort.value_or(harness.effort.value_or("medium"));
  params.exclude_dynamic_sections = true;
  return params;
}

}  // namespace korvane::review_agents
