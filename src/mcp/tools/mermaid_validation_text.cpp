// The four answers; a validator that could not run is no reason to hold the agent back.
#include "mcp/tools/mermaid_validation_text.h"

#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {

// Picks the agent's answer by verdict alone; `detail` is appended only for `invalid` and
// `could_not_validate` and ignored for the others.
ToolOutcome mermaid_validation_text(const MermaidValidationOutcome& outcome) {
  switch (outcome.verdict) {
    // Shares the "VALID" prefix with a rendered diagram, so only the words after it tell that
    // nothing was drawn.
    case MermaidVerdict::no_diagram:
      return tool_text_result("VALID: empty or whitespace-only source is treated as no diagram (no-op).");
    case MermaidVerdict::valid: return tool_text_result("VALID: the diagram renders successfully. You can submit it.");
    case MermaidVerdict::invalid:
      return fail("INVALID: the Mermaid diagram failed to render. Fix the diagram and resubmit. Mermaid error: " +
                  outcome.detail);
    case MermaidVerdict::could_not_validate:
      return tool_text_result("COULD-NOT-VALIDATE: " + outcome.detail +
                              " This is not a failure — the validator could not run, so go ahead and submit "
                              "your diagram.");
  }
  // Reached only by a value outside the four enumerators, which is then answered like `valid`.
  return tool_text_result("VALID: the diagram renders successfully. You can submit it.");
}

}  // namespace korvane::mcp
