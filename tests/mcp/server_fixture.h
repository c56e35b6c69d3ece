// A real MCP server on loopback for each test, with the echo dispatcher and a
// keep-alive period short enough to see the comments.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "echo_dispatcher.h"
#include "mcp/server/mcp_server.h"
#include "raw_http.h"

namespace korvane::mcp::testing {

inline constexpr std::string_view kTestToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Polls `condition` until it holds or the patience is used up.
inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// The object the echo tool put into the text item of a tools/call answer.
inline nlohmann::json echo_of(const std::optional<std::string>& answer) {
  if (!answer) return nullptr;
  auto parsed = nlohmann::json::parse(*answer);
  return nlohmann::json::parse(parsed["result"]["content"][0]["text"].get<std::string>());
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatcher_ = std::make_shared<EchoDispatcher>();
    ServerOptions options;
    options.token = std::string(kTestToken);
    options.dispatcher = dispatcher_;
    options.keepalive_period = keepalive_period();
    configure(options);
    auto started = McpServer::start(std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
    port_ = server_->port();
  }
  void TearDown() override {
    if (server_) server_->stop();
  }

  virtual std::chrono::milliseconds keepalive_period() const { return std::chrono::hours(1); }
  // Last word on the options, for tests of the limits.
  virtual void configure(ServerOptions&) const {}

  std::string bearer() const { return "Bearer " + std::string(kTestToken); }

  std::shared_ptr<EchoDispatcher> dispatcher_;
  std::shared_ptr<McpServer> server_;
  std::uint16_t port_ = 0;
};

}  // namespace korvane::mcp::testing
