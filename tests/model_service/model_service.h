// ModelService: a stand-in for the model's HTTP service on 127.0.0.1, for tests
// that run the real agent CLI with ANTHROPIC_BASE_URL pointing at it.
//
//   auto service = ModelService::start({
//       {ScriptedBlock::of_tool_use("toolu_1", "mcp__korvane__korvane_echo", {{"note", "hi"}})},
//       {ScriptedBlock::of_text("Done.")},
//   });
//   ... run the CLI ...
//   auto result = (*service)->tool_result("toolu_1");   // what the CLI sent back
//
// Each `POST /v1/messages` takes the next scripted turn and answers it as an
// event stream (or as one JSON message when the request has no "stream": true);
// past the last turn it answers 400, which the CLI does not retry.
// `POST /v1/messages/count_tokens` gets a small count, any other path a 404 in the
// API's error form. Every request is recorded, so a test sees what came back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "scripted_turns.h"

namespace korvane::model_service {

struct RecordedRequest {
  std::string method;                          // "POST"
  std::string target;                          // "/v1/messages?beta=true"
  std::map<std::string, std::string> headers;  // names in lower case, the last value of a repeated one
  std::string body;

  std::string path() const;     // the target without its query
  nlohmann::json json() const;  // the body parsed; null when it is not JSON
};

class ModelService {
 public:
  // Listening and serving on a thread of its own from the return on.
  static Result<std::unique_ptr<ModelService>> start(std::vector<ScriptedTurn> script);

  // The same, answering each `POST /v1/messages` with what `responder` makes of
  // the request's body (none: the 400 of a script without more turns). For
  // tests whose agents take turns in an order no fixed script can know: several
  // sessions at once, or the CLI's own side requests between the agent's turns.
  // Called on the service's thread, one request at a time.
  using Responder = std::function<std::optional<ScriptedTurn>(const nlohmann::json& body)>;
  static Result<std::unique_ptr<ModelService>> start_responding(Responder responder);

  ~ModelService();  // stops
  ModelService(const ModelService&) = delete;
  ModelService& operator=(const ModelService&) = delete;

  std::uint16_t port() const;
  std::string base_url() const;  // "http://127.0.0.1:<port>", the value of ANTHROPIC_BASE_URL

  // Every request so far, in the order they arrived.
  std::vector<RecordedRequest> requests() const;
  // How many turns have been answered.
  std::size_t turns_taken() const;
  // The tool_result block with `tool_use_id` from the messages of any request; none when none came.
  std::optional<nlohmann::json> tool_result(const std::string& tool_use_id) const;
  // Whether `done` holds within `limit`. It is asked at once and again after each request
  // the service records (all a test can learn from the service changes only then), so a
  // test waiting on the agent's next call sleeps until the agent sends something.
  bool await(const std::function<bool()>& done, std::chrono::milliseconds limit) const;

  // Closes the listener and every connection and joins the thread.
  void stop();

  struct Impl;

 private:
  explicit ModelService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The text of a tool_result block: its string content, or its text items joined.
std::string tool_result_text(const nlohmann::json& tool_result);

}  // namespace korvane::model_service
