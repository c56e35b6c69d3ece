// The deny answer a guard prints for the agent CLI.
#pragma once

#include <string>
#include <string_view>

namespace korvane::guards {

// One line of compact JSON: {"hookSpecificOutput":{"hookEventName":"PreToolUse",
// "permissionDecision":"deny","permissionDecisionReason":<message>}} without the break.
std::string hook_deny_response(std::string_view message);

// Prints the deny answer and a line feed on standard output; a write that fails ends it.
void print_deny_answer(std::string_view message);

}  // namespace korvane::guards
