// The planner's prompt, line by line.
#include "reviews/planner/planner_prompt.h"

#include <initializer_list>

namespace korvane::review_planner {
namespace {

// Builds the prompt from a list of lines: review_planner_prompt splices the request and the plan
// id into its lines and hands them to joined_lines, which returns one string. No state is read and
// no error is reported, so the same request and id give the same text. An empty string in the list
// becomes a blank line, and an element split over several source literals stays one line of the
// prompt.
std::string joined_lines(std::initializer_list<std::string> lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    // The newline goes before a line, so the text has none at its end. The flag, not a test for
    // empty text, marks the first line: {"", "a"} must give "\na".
    if (!first) text += '\n';
    first = false;
    text += line;
  }
  return text;
}

}  // namespace

// Both arguments are copied into the text, so the views need to stay valid only during the call.
std::string review_planner_prompt(std::string_view request, std::string_view plan_id) {
  return joined_lines({
      "Plan a review for this freeform request from the builder:",
      "",
      "> " + std::string(request),
      "",
      "## Load Your Working Context First",
      "",
      "Your working context for this review planning — the taxonomy's review areas, the repo's recent release "
      "tags, and the fixed lens family — is delivered through a tool call. Before deciding on a plan, call the "
      "`korvane_get_review_planner_context` tool and read the result in full, then follow it.",
      "",
      "Make this call yourself: it must be your own direct tool call and your first tool call. Do NOT delegate "
      "the fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay — spawning a helper to load "
      "context stalls the session on an unloaded tool schema and forces the builder to restart.",
      "",
      "## Submit your plan",
      "",
      "After reading your context, call `korvane_submit_review_plan` exactly once with:",
      "- `planId`: \"" + std::string(plan_id) + "\"",
      "- `scope`: one scope object, e.g. {\"kind\": \"freeform\", \"description\": \"...\"} or {\"kind\": "
      "\"cell\", \"lens\": \"security\", \"area\": \"<area-key>\"} or {\"kind\": \"release\", \"release\": "
      "\"<tag>\"}",
      "- `lenses`: one or more of the fixed lens family",
      "- `restatement`: one or two plain sentences of what you understood",
      "",
      "Do not start a review and, apart from your context-fetch tool and the submit tool, do not call any other "
      "tool.",
  });
}

}  // namespace korvane::review_planner
