// One front-end command call through a command area's entry function, for tests:
// the reply is awaited (areas may answer from a worker thread) and must come once.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "platform/shell.h"

namespace korvane::support {

struct CommandAnswer {
  bool handled = false;  // the area knew the name
  bool ok = false;
  std::string json;

  // The reply as a value; a reply that is no JSON fails the test.
  nlohmann::json value() const {
    auto parsed = codec::parse_json(json);
    EXPECT_TRUE(parsed.has_value()) << json;
    return parsed ? *parsed : nlohmann::json();
  }
};

using CommandArea =
    std::function<bool(const platform::AppHandlePtr&, platform::InvokeRequest&, platform::InvokeReply&)>;

inline CommandAnswer call_command(const CommandArea& area, const platform::AppHandlePtr& app, const std::string& name,
                                  const std::string& args_json = "{}") {
  struct Replies {
    std::promise<std::pair<bool, std::string>> first;
    int count = 0;
    std::mutex mutex;
  };
  auto replies = std::make_shared<Replies>();
  auto answered = replies->first.get_future();
  platform::InvokeRequest request{name, args_json};
  platform::InvokeReply reply = [replies, name](bool ok, std::string json) {
    std::lock_guard held(replies->mutex);
    if (++replies->count > 1) {
      ADD_FAILURE() << name << " answered twice";
      return;
    }
    replies->first.set_value({ok, std::move(json)});
  };
  CommandAnswer answer;
  answer.handled = area(app, request, reply);
  if (!answer.handled) return answer;
  if (answered.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << name << " was never answered";
    return answer;
  }
  std::tie(answer.ok, answer.json) = answered.get();
  return answer;
}

}  // namespace korvane::support
