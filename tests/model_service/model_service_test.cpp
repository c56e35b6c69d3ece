// The scripted model service over raw HTTP on loopback: the turns in order in
// both written forms, the record of what came in, and the harmless answers.
#include "model_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "mcp/raw_http.h"

namespace korvane::model_service {
namespace {

using json = nlohmann::json;
using korvane::mcp::testing::http_request;
using korvane::mcp::testing::request_text;

struct Event {
  std::string name;
  json data;
};

std::vector<Event> events_of(const std::string& stream) {
  std::vector<Event> events;
  std::size_t start = 0;
  while (start < stream.size()) {
    const std::size_t end = stream.find("\n\n", start);
    const std::string block = stream.substr(start, end - start);
    start = end == std::string::npos ? stream.size() : end + 2;
    const std::size_t data = block.find("\ndata: ");
    events.push_back({block.substr(7, data - 7), json::parse(block.substr(data + 7))});
  }
  return events;
}

std::string messages_request(std::uint16_t port, const json& body) {
  return request_text("POST", "/v1/messages?beta=true", port, {{"Content-Type", "application/json"}}, body.dump());
}

TEST(ModelService, AnswersTheScriptedTurnsInOrder) {
  auto service = ModelService::start({
      {ScriptedBlock::of_text("Let me look."),
       ScriptedBlock::of_tool_use("toolu_1", "mcp__korvane__korvane_echo", {{"note", "hi"}})},
      {ScriptedBlock::of_text("Done.")},
  });
  ASSERT_TRUE(service) << service.error();
  const auto port = (*service)->port();

  const auto streamed = http_request(port, messages_request(port, {{"model", "m-1"}, {"stream", true}}));
  ASSERT_EQ(streamed.status, 200);
  EXPECT_EQ(streamed.header("content-type"), "text/event-stream");
  const auto events = events_of(streamed.body);
  std::vector<std::string> names;
  for (const auto& event : events) names.push_back(event.name);
  EXPECT_EQ(names, (std::vector<std::string>{"message_start", "content_block_start", "content_block_delta",
                                             "content_block_stop", "content_block_start", "content_block_delta",
                                             "content_block_stop", "message_delta", "message_stop"}));
  for (const auto& event : events) EXPECT_EQ(event.data["type"], event.name);
  EXPECT_EQ(events[0].data["message"]["model"], "m-1");
  EXPECT_EQ(events[2].data["delta"], (json{{"type", "text_delta"}, {"text", "Let me look."}}));
  EXPECT_EQ(
      events[4].data["content_block"],
      (json{
          {"type", "tool_use"}, {"id", "toolu_1"}, {"name", "mcp__korvane__korvane_echo"}, {"input", json::object()}}));
  EXPECT_EQ(events[5].data["index"], 1);
  EXPECT_EQ(json::parse(events[5].data["delta"]["partial_json"].get<std::string>()), (json{{"note", "hi"}}));
  EXPECT_EQ(events[7].data["delta"]["stop_reason"], "tool_use");

  const json tool_result = {{"type", "tool_result"}, {"tool_use_id", "toolu_1"}, {"content", "noted"}};
  const auto whole = http_request(
      port, messages_request(port, {{"model", "m-1"}, {"messages", {{{"role", "user"}, {"content", {tool_result}}}}}}));
  ASSERT_EQ(whole.status, 200);
  const auto message = json::parse(whole.body);
  EXPECT_EQ(message["content"], (json::array({{{"type", "text"}, {"text", "Done."}}})));
  EXPECT_EQ(message["stop_reason"], "end_turn");

  const auto past_the_end = http_request(port, messages_request(port, {{"stream", true}}));
  EXPECT_EQ(past_the_end.status, 400);
  EXPECT_EQ(json::parse(past_the_end.body)["error"]["type"], "invalid_request_error");

  EXPECT_EQ((*service)->turns_taken(), 2u);
  EXPECT_EQ((*service)->tool_result("toolu_1"), tool_result);
  EXPECT_EQ(tool_result_text(tool_result), "noted");
  EXPECT_FALSE((*service)->tool_result("toolu_2"));
}

TEST(ModelService, RecordsEveryRequestAndAnswersProbesHarmlessly) {
  auto service = ModelService::start({});
  ASSERT_TRUE(service) << service.error();
  const auto port = (*service)->port();

  const auto count = http_request(
      port, request_text("POST", "/v1/messages/count_tokens", port, {{"Content-Type", "application/json"}}, "{}"));
  EXPECT_EQ(count.status, 200);
  EXPECT_EQ(json::parse(count.body), (json{{"input_tokens", 10}}));
  const auto probe = http_request(port, request_text("GET", "/api/hello", port, {{"X-Api-Key", "k"}}));
  EXPECT_EQ(probe.status, 404);
  EXPECT_EQ(json::parse(probe.body)["type"], "error");

  const auto requests = (*service)->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path(), "/v1/messages/count_tokens");
  EXPECT_EQ(requests[0].json(), json::object());
  EXPECT_EQ(requests[1].target, "/api/hello");
  EXPECT_EQ(requests[1].headers.at("x-api-key"), "k");
  EXPECT_EQ((*service)->turns_taken(), 0u);
}

TEST(ModelService, AResponderAnswersEachRequestFromItsBody) {
  // Answers by the request's model: a text for "a", nothing (the 400) for any other.
  auto service = ModelService::start_responding([](const json& body) -> std::optional<ScriptedTurn> {
    if (body.value("model", "") != "a") return std::nullopt;
    return ScriptedTurn{ScriptedBlock::of_text("for a")};
  });
  ASSERT_TRUE(service) << service.error();
  const auto port = (*service)->port();

  const auto refused = http_request(port, messages_request(port, {{"model", "b"}}));
  EXPECT_EQ(refused.status, 400);
  const auto answered = http_request(port, messages_request(port, {{"model", "a"}}));
  ASSERT_EQ(answered.status, 200);
  EXPECT_EQ(json::parse(answered.body)["content"][0]["text"], "for a");
  EXPECT_EQ((*service)->turns_taken(), 1u);
  EXPECT_EQ((*service)->requests().size(), 2u);
}

TEST(ModelService, AWaitEndsWithTheRequestThatBringsItsResultOrAtItsLimit) {
  auto service = ModelService::start({{ScriptedBlock::of_text("Done.")}});
  ASSERT_TRUE(service) << service.error();
  const auto port = (*service)->port();
  const json tool_result = {{"type", "tool_result"}, {"tool_use_id", "toolu_1"}, {"content", "noted"}};
  std::thread agent([&] {
    http_request(port, messages_request(port, {{"messages", {{{"role", "user"}, {"content", "hi"}}}}}));
    http_request(port, messages_request(port, {{"messages", {{{"role", "user"}, {"content", {tool_result}}}}}}));
  });
  // Woken by the requests as they come, long before this limit.
  EXPECT_TRUE(
      (*service)->await([&] { return (*service)->tool_result("toolu_1").has_value(); }, std::chrono::minutes(1)));
  agent.join();
  EXPECT_EQ((*service)->tool_result("toolu_1"), tool_result);
  // A result that never comes: false once the (short, given) limit has passed.
  EXPECT_FALSE(
      (*service)->await([&] { return (*service)->tool_result("toolu_2").has_value(); }, std::chrono::milliseconds(50)));
}

}  // namespace
}  // namespace korvane::model_service
