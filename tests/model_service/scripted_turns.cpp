// Written forms of scripted turns: the event names and members the Messages API uses.
#include "scripted_turns.h"

#include <algorithm>

namespace korvane::model_service {
namespace {

using json = nlohmann::json;

bool calls_tools(const ScriptedTurn& turn) {
  return std::any_of(turn.begin(), turn.end(),
                     [](const ScriptedBlock& block) { return block.kind == ScriptedBlock::Kind::tool_use; });
}

std::string stop_reason(const ScriptedTurn& turn) { return calls_tools(turn) ? "tool_use" : "end_turn"; }

json usage() {
  return {
      {"input_tokens", 10}, {"output_tokens", 10}, {"cache_creation_input_tokens", 0}, {"cache_read_input_tokens", 0}};
}

json whole_block(const ScriptedBlock& block) {
  if (block.kind == ScriptedBlock::Kind::text) return {{"type", "text"}, {"text", block.text}};
  return {{"type", "tool_use"}, {"id", block.tool_use_id}, {"name", block.tool_name}, {"input", block.tool_input}};
}

// The block as content_block_start opens it: empty, filled by the one delta after it.
json opening_block(const ScriptedBlock& block) {
  if (block.kind == ScriptedBlock::Kind::text) return {{"type", "text"}, {"text", ""}};
  return {{"type", "tool_use"}, {"id", block.tool_use_id}, {"name", block.tool_name}, {"input", json::object()}};
}

json block_delta(const ScriptedBlock& block) {
  if (block.kind == ScriptedBlock::Kind::text) return {{"type", "text_delta"}, {"text", block.text}};
  return {{"type", "input_json_delta"}, {"partial_json", block.tool_input.dump()}};
}

void append_event(std::string& stream, const std::string& name, const json& data) {
  stream += "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

}  // namespace

ScriptedBlock ScriptedBlock::of_text(std::string text) {
  ScriptedBlock block;
  block.text = std::move(text);
  return block;
}

ScriptedBlock ScriptedBlock::of_tool_use(std::string id, std::string name, nlohmann::json input) {
  ScriptedBlock block;
  block.kind = Kind::tool_use;
  block.tool_use_id = std::move(id);
  block.tool_name = std::move(name);
  block.tool_input = std::move(input);
  return block;
}

std::string turn_event_stream(const ScriptedTurn& turn, const std::string& message_id, const std::string& model) {
  std::string stream;
  json message = {{"id", message_id},         {"type", "message"},      {"role", "assistant"},      {"model", model},
                  {"content", json::array()}, {"stop_reason", nullptr}, {"stop_sequence", nullptr}, {"usage", usage()}};
  append_event(stream, "message_start", {{"type", "message_start"}, {"message", std::move(message)}});
  for (std::size_t index = 0; index < turn.size(); ++index) {
    const ScriptedBlock& block = turn[index];
    append_event(stream, "content_block_start",
                 {{"type", "content_block_start"}, {"index", index}, {"content_block", opening_block(block)}});
    append_event(stream, "content_block_delta",
                 {{"type", "content_block_delta"}, {"index", index}, {"delta", block_delta(block)}});
    append_event(stream, "content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
  }
  append_event(stream, "message_delta",
               {{"type", "message_delta"},
                {"delta", {{"stop_reason", stop_reason(turn)}, {"stop_sequence", nullptr}}},
                {"usage", {{"output_tokens", 10}}}});
  append_event(stream, "message_stop", {{"type", "message_stop"}});
  return stream;
}

nlohmann::json turn_message(const ScriptedTurn& turn, const std::string& message_id, const std::string& model) {
  json content = json::array();
  for (const auto& block : turn) content.push_back(whole_block(block));
  return {{"id", message_id},         {"type", "message"},  {"role", "assistant"},
          {"model", model},           {"content", content}, {"stop_reason", stop_reason(turn)},
          {"stop_sequence", nullptr}, {"usage", usage()}};
}

}  // namespace korvane::model_service
