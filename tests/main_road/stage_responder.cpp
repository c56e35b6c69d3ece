// Reads the conversation of each request: the first user message picks the
// script and names the task, the assistant turns so far give the position.
#include "stage_responder.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace korvane::main_road {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using model_service::ScriptedBlock;
using model_service::ScriptedTurn;

// The text of a message's content: a string, or its text blocks joined.
std::string content_text(const json& content) {
  if (content.is_string()) return content.get<std::string>();
  std::string all;
  if (!content.is_array()) return all;
  for (const auto& block : content)
    if (block.is_object() && block.value("type", "") == "text") all += block.value("text", "") + "\n";
  return all;
}

// Whether the request offers a tool whose name is `name` (or, with `whole` false, starts with it).
bool offers_tool(const json& body, std::string_view name, bool whole = false) {
  if (!body.contains("tools") || !body["tools"].is_array()) return false;
  return std::any_of(body["tools"].begin(), body["tools"].end(), [&](const json& tool) {
    const std::string offered = tool.is_object() ? tool.value("name", "") : "";
    return whole ? offered == name : offered.starts_with(name);
  });
}

// How many of the conversation's assistant turns were this script's.
std::size_t turns_taken(const json& messages, std::string_view id_prefix) {
  std::size_t taken = 0;
  for (const auto& message : messages) {
    if (message.value("role", "") != "assistant" || !message.contains("content") || !message["content"].is_array())
      continue;
    taken += std::any_of(message["content"].begin(), message["content"].end(), [&](const json& block) {
      return block.is_object() && block.value("type", "") == "tool_use" && block.value("id", "").starts_with(id_prefix);
    });
  }
  return taken;
}

// The conversation's first request: no answer of the model in it yet.
bool is_first_request(const json& messages) {
  return std::none_of(messages.begin(), messages.end(),
                      [](const json& message) { return message.value("role", "") == "assistant"; });
}

// The agent CLI's sign-in probe (`claude -p ping`): a conversation whose first
// user message holds the text block "ping" beside the CLI's own reminders, and
// no answer yet. It is no agent launch and needs no script: a text answer lets
// it end with success.
bool is_signin_probe(const json& messages) {
  if (messages.empty() || messages[0].value("role", "") != "user" || !is_first_request(messages)) return false;
  const json content = messages[0].value("content", json());
  if (content.is_string()) return content.get<std::string>() == "ping";
  if (!content.is_array()) return false;
  return std::any_of(content.begin(), content.end(), [](const json& block) {
    return block.is_object() && block.value("type", "") == "text" && block.value("text", "") == "ping";
  });
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

using Placeholders = std::vector<std::pair<std::string, std::string>>;

// Each placeholder replaced in every string of `value`.
json substituted(const json& value, const Placeholders& placeholders) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (const auto& [name, replacement] : placeholders) text = replace_all(std::move(text), name, replacement);
    return text;
  }
  if (value.is_array() || value.is_object()) {
    json copy = value;
    for (auto& item : copy) item = substituted(item, placeholders);
    return copy;
  }
  return value;
}

// Tool-use ids allow only letters, digits, '_' and '-'; '_' stands for the rest.
std::string word_characters(std::string_view text) {
  std::string word(text);
  std::replace_if(
      word.begin(), word.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '_'; }, '_');
  return word;
}

std::string script_call_prefix(std::string_view script) { return "toolu_" + word_characters(script) + "_"; }

ScriptedTurn turn_of(const StageScript& script, std::size_t turn, const std::string& task_id,
                     const Placeholders& placeholders) {
  ScriptedTurn blocks;
  for (const auto& block : script.turns[turn]) {
    if (block.contains("text")) {
      blocks.push_back(ScriptedBlock::of_text(block["text"].get<std::string>()));
      continue;
    }
    std::string tool = block.at("call").get<std::string>();
    if (tool.starts_with("korvane_")) tool = "mcp__korvane__" + tool;
    blocks.push_back(ScriptedBlock::of_tool_use(scripted_call_id(script.name, turn, task_id), tool,
                                                substituted(block.value("input", json::object()), placeholders)));
  }
  return blocks;
}

}  // namespace

std::string scripted_call_id(std::string_view script, std::size_t turn, std::string_view task_id) {
  return script_call_prefix(script) + std::to_string(turn) + "_" + word_characters(task_id);
}

Result<std::vector<StageScript>> load_stage_scripts(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  if (error) return fail("Failed to read stage scripts: " + error.message());
  std::sort(files.begin(), files.end());
  std::vector<StageScript> scripts;
  for (const auto& file : files) {
    std::ifstream in(file);
    const json document = json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.contains("scripts"))
      return fail("Failed to read stage script " + file.string() + ": not a script file");
    for (const auto& entry : document["scripts"]) {
      StageScript script;
      script.name = file.stem().string() + "." + entry.at("name").get<std::string>();
      script.when = entry.at("when").get<std::string>();
      script.task = entry.value("task", "");
      for (const auto& turn : entry.at("turns")) script.turns.push_back(turn);
      scripts.push_back(std::move(script));
    }
  }
  // A task's own scripts first, so they win over the ones for any task.
  std::stable_partition(scripts.begin(), scripts.end(), [](const StageScript& script) { return !script.task.empty(); });
  return scripts;
}

void FirstTurns::record(Seen seen) {
  std::lock_guard held(mutex_);
  seen_.push_back(std::move(seen));
}

std::vector<FirstTurns::Seen> FirstTurns::all() const {
  std::lock_guard held(mutex_);
  return seen_;
}

std::string FirstTurns::lacking() const {
  std::string lines;
  for (const auto& seen : all())
    if (!seen.offered_korvane_tools)
      lines += "the first request of " + seen.conversation + " offered no mcp__korvane__ tools\n";
  return lines;
}

model_service::ModelService::Responder stage_responder(std::vector<StageScript> scripts, fs::path worktrees_root,
                                                       fs::path home, std::shared_ptr<FirstTurns> first_turns) {
  return [scripts = std::move(scripts), worktrees_root = std::move(worktrees_root), home = std::move(home),
          first_turns = std::move(first_turns)](const json& body) -> std::optional<ScriptedTurn> {
    // Side requests (the session title and the like) come without tools.
    if (!body.contains("tools") || body["tools"].empty()) return ScriptedTurn{ScriptedBlock::of_text("Road task")};
    const json messages = body.value("messages", json::array());
    if (is_signin_probe(messages)) return ScriptedTurn{ScriptedBlock::of_text("pong")};
    std::string first_user;
    for (const auto& message : messages) {
      if (message.value("role", "") == "user") {
        first_user = content_text(message.value("content", json()));
        break;
      }
    }
    static const std::regex task_named(R"re(task_id="([A-Za-z0-9._-]+)")re");
    // A review run's agents are named by their run: `review_id` "<id>".
    static const std::regex review_named(R"re(`review_id` "([A-Za-z0-9]+)")re");
    // A backlog grooming agent is named by its item: grooming_id="<id>".
    static const std::regex grooming_named(R"re(grooming_id="([a-z0-9-]+)")re");
    std::smatch found;
    std::string task_id = std::regex_search(first_user, found, task_named) ? std::string(found[1]) : "";
    if (task_id.empty() && std::regex_search(first_user, found, review_named)) task_id = found[1];
    if (task_id.empty() && std::regex_search(first_user, found, grooming_named)) task_id = found[1];
    // The launch's words are in its first user message, the role's in the system prompt.
    const std::string system = content_text(body.value("system", json()));
    const StageScript* chosen = nullptr;
    // A launch that names no task (project setup's extractors) takes a script for any task.
    for (const auto& script : scripts) {
      if (task_id.find(script.task) == std::string::npos) continue;
      if (first_user.find(script.when) != std::string::npos || system.find(script.when) != std::string::npos) {
        chosen = &script;
        break;
      }
    }
    if (is_first_request(messages))
      first_turns->record({chosen ? chosen->name + (task_id.empty() ? "" : " for " + task_id)
                                  : "an unscripted launch (\"" + first_user.substr(0, 80) + "\")",
                           offers_tool(body, "mcp__korvane__")});
    if (!chosen)
      return ScriptedTurn{ScriptedBlock::of_text(task_id.empty() ? "No task named." : "No script for this launch.")};
    const std::size_t turn = turns_taken(messages, script_call_prefix(chosen->name));
    if (turn >= chosen->turns.size()) return ScriptedTurn{ScriptedBlock::of_text("Waiting for the builder.")};
    ScriptedTurn answer = turn_of(*chosen, turn, task_id,
                                  {{"{task_id}", task_id},
                                   {"{review_id}", task_id},
                                   {"{item_id}", task_id},
                                   {"{worktree}", (worktrees_root / task_id).string()},
                                   {"{project}", worktrees_root.parent_path().string()},
                                   {"{home}", home.string()}});
    for (const auto& block : answer)
      if (block.kind == ScriptedBlock::Kind::tool_use && !offers_tool(body, block.tool_name, true))
        return ScriptedTurn{ScriptedBlock::of_text("The tool " + block.tool_name + " is not available to me here.")};
    return answer;
  };
}

}  // namespace korvane::main_road
