// The agent's answer to a diagram validation, from the front end's verdict.
#pragma once

#include <string>

#include "mcp/rpc/dispatcher.h"

namespace korvane::mcp {

enum class MermaidVerdict {
  no_diagram,          // the source was empty or white space only
  valid,               // it rendered
  invalid,             // it failed to render; `detail` is the renderer's error
  could_not_validate,  // the validator could not run; `detail` is why
};

struct MermaidValidationOutcome {
  MermaidVerdict verdict = MermaidVerdict::valid;
  std::string detail;
};

// A text result for every verdict but `invalid`, which is an error result so
// that the agent fixes the diagram before it submits it.
ToolOutcome mermaid_validation_text(const MermaidValidationOutcome& outcome);

}  // namespace korvane::mcp
