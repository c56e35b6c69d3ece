// The texts chat, build and suggester agents start with: their system prompts
// and first messages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvane::chat_launch {

// The rule that the agent fetches its working context itself, first; shared by
// the chat and the suggester.
extern const std::string_view kDirectContextCallRule;

// "## Agent Instructions", a line break, then the chat agent document whole.
std::string chat_system_prompt(std::string_view chat_document);

// The first message of a fresh chat (session block, context block, first turn)
// or of a resumed one; `chat_id` as the caller gave it.
std::string chat_first_message(std::string_view chat_id, bool resumed);

// The build agent's whole system prompt; `build_id` as the caller gave it.
std::string build_system_prompt(std::string_view build_id);

// The suggester's instructions for the project at `root`, followed, when the
// document is not blank, by a blank line, "---", a blank line and the document.
std::string suggester_system_prompt(const std::filesystem::path& root, std::string_view suggester_document);

// The suggester's first message: fetch the context tool, then follow it.
std::string suggester_first_message();

}  // namespace korvane::chat_launch
