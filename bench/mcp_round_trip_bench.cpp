// Round trip of one MCP request on loopback: a client posts a read tool's call
// (through the application's dispatcher and its blocking pool), tools/list of
// the whole catalogue, or initialize, on a kept-alive connection and waits for the answer on its event
// stream, as the SDK clients do. 1 and 64 clients at once, each on its own
// thread and streams; median and 99th percentile of every round trip.
// Run: korvane-mcp-round-trip-bench [rounds-per-client [request]], the request
// one of "read tool", "tools/list" and "initialize" (all when left out).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mcp/catalogue/tool_listing.h"
#include "mcp/mcp_server.h"
#include "mcp/tools/app_dispatcher.h"
#include "platform/headless/headless_shell.h"
#include "state/state.h"
#include "raw_http.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// One client's round trips, in microseconds; empty when something failed.
// The read tool of the measurement: answers from memory, so the figure is the
// server's and the dispatcher's own cost.
constexpr std::string_view kReadTool = "korvane_list_discussions";

struct Request {
  std::string label;
  std::string method;
  std::string params;  // JSON text, or empty for none
};

std::vector<double> run_client(std::uint16_t port, const Request& request, int rounds) {
  mcp::testing::SseClient stream(port);
  mcp::testing::RawConnection posts(port);
  std::vector<double> times;
  if (stream.session_id().empty() || !posts.connected()) return times;
  const std::string target = "/messages?sessionId=" + stream.session_id();
  times.reserve(static_cast<std::size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":")" + request.method + "\"";
    if (!request.params.empty()) body += R"(,"params":)" + request.params;
    body += "}";
    const auto start = Clock::now();
    posts.send(mcp::testing::request_text(
        "POST", target, port, {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + std::string(kToken)}},
        body));
    if (posts.read_response().status != 202) return {};
    if (!stream.next_message()) return {};
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return times;
}

void measure(std::uint16_t port, const Request& request, int clients, int rounds) {
  std::vector<std::vector<double>> per_client(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] { per_client[static_cast<std::size_t>(c)] = run_client(port, request, rounds); });
  for (auto& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (const auto& times : per_client) {
    if (times.size() != static_cast<std::size_t>(rounds)) {
      std::printf("%-12s %3d clients: a client failed\n", request.label.c_str(), clients);
      return;
    }
    all.insert(all.end(), times.begin(), times.end());
  }
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))]; };
  std::printf("%-12s %3d clients: %6zu round trips, median %8.1f us, p99 %8.1f us, %8.0f round trips/s\n",
              request.label.c_str(), clients, all.size(), at(0.5), at(0.99), all.size() / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  auto state = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  mcp::ToolTable tools;
  tools[std::string(kReadTool)].handler = [](const platform::AppHandlePtr&, const nlohmann::json&) {
    return mcp::ToolOutcome(mcp::tool_text_result("[]"));
  };
  mcp::AppDispatcherParts parts;
  parts.list_tools = [](const mcp::Caller& caller) { return mcp::list_tools_for(caller); };
  // As the application wires it: each kind of caller's listing written once and kept.
  parts.tools_list_text = [](const mcp::Caller& caller) { return mcp::kept_tools_list_text(caller); };
  mcp::ServerOptions options;
  options.token = std::string(kToken);
  options.dispatcher = std::make_shared<mcp::AppDispatcher>(shell, std::move(tools), std::move(parts));
  auto server = mcp::McpServer::start(std::move(options));
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().c_str());
    return 1;
  }
  const std::uint16_t port = (*server)->port();
  const Request requests[] = {
      {"read tool", "tools/call", R"({"name":")" + std::string(kReadTool) + R"(","arguments":{"task_id":"t-1"}})"},
      {"tools/list", "tools/list", ""},
      {"initialize", "initialize", ""},
  };
  const std::string only = argc > 2 ? argv[2] : "";
  for (const auto& request : requests) {
    if (!only.empty() && request.label != only) continue;
    measure(port, request, 1, rounds);
    measure(port, request, 64, std::max(1, rounds / 10));
  }
  (*server)->stop();
  return 0;
}
