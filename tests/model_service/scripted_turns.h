// The turns a scripted model service answers with, and their two written forms
// in the Messages format: a stream of server-sent events, or one JSON message.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::model_service {

// One content block of an answer: text, or a call of one of the agent's tools.
struct ScriptedBlock {
  enum class Kind { text, tool_use };
  Kind kind = Kind::text;
  std::string text;           // text
  std::string tool_name;      // tool_use: the name as the agent lists it ("mcp__korvane__…")
  nlohmann::json tool_input;  // tool_use: the arguments object
  std::string tool_use_id;    // tool_use: "toolu_…", the id its tool_result comes back with

  static ScriptedBlock of_text(std::string text);
  static ScriptedBlock of_tool_use(std::string id, std::string name, nlohmann::json input);
};

// One answer of the model. It stops for tool use when it holds a tool_use block,
// else it ends the turn.
using ScriptedTurn = std::vector<ScriptedBlock>;

// The answer as the event stream of a streaming request: message_start, per
// block content_block_start, one delta and content_block_stop, then
// message_delta with the stop reason and message_stop.
std::string turn_event_stream(const ScriptedTurn& turn, const std::string& message_id, const std::string& model);

// The same answer as the one JSON message of a request without "stream".
nlohmann::json turn_message(const ScriptedTurn& turn, const std::string& message_id, const std::string& model);

}  // namespace korvane::model_service
