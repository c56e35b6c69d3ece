// When the scripted model handed each tool call to the agent and when its
// result came back, seen from the model service's side of the conversation;
// the road prints the figures drawn from them.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model_service.h"

namespace korvane::main_road::testing {

class RoadTimings {
 public:
  using Clock = std::chrono::steady_clock;

  // The responder, noting each call id's first hand-out and first result.
  model_service::ModelService::Responder watching(model_service::ModelService::Responder inner) {
    return [this, inner = std::move(inner)](const nlohmann::json& body) {
      const auto now = Clock::now();
      note_results(body, now);
      auto turn = inner(body);
      if (turn) {
        std::lock_guard held(mutex_);
        for (const auto& block : *turn)
          if (block.kind == model_service::ScriptedBlock::Kind::tool_use) sent_.try_emplace(block.tool_use_id, now);
      }
      return turn;
    };
  }

  std::optional<Clock::time_point> sent(const std::string& id) const { return find(sent_, id); }
  std::optional<Clock::time_point> returned(const std::string& id) const { return find(returned_, id); }

 private:
  // Results ride in the user messages of the next request.
  void note_results(const nlohmann::json& body, Clock::time_point now) {
    if (!body.is_object()) return;
    std::lock_guard held(mutex_);
    for (const auto& message : body.value("messages", nlohmann::json::array())) {
      const auto content = message.value("content", nlohmann::json());
      if (!content.is_array()) continue;
      for (const auto& block : content)
        if (block.is_object() && block.value("type", "") == "tool_result")
          returned_.try_emplace(block.value("tool_use_id", ""), now);
    }
  }
  std::optional<Clock::time_point> find(const std::map<std::string, Clock::time_point>& map,
                                        const std::string& id) const {
    std::lock_guard held(mutex_);
    const auto at = map.find(id);
    return at == map.end() ? std::nullopt : std::optional(at->second);
  }

  mutable std::mutex mutex_;
  std::map<std::string, Clock::time_point> sent_;
  std::map<std::string, Clock::time_point> returned_;
};

}  // namespace korvane::main_road::testing
