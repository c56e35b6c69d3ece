// The server under abuse: a client that posts into a stream it never reads,
// more connections or streams than the caps, and connections that stay silent.
// After each, an ordinary client (its own stream, initialize and tools/list
// with the server's token) must still be served.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "mcp/streams/client_sessions.h"
#include "mcp/server/server_limits.h"
#include "server_fixture.h"

namespace korvane::mcp::testing {
namespace {

std::string post_text(std::uint16_t port, std::string_view session_id, std::string_view body,
                      std::string_view authorization = {}) {
  std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "application/json"}};
  if (!authorization.empty()) headers.emplace_back("Authorization", std::string(authorization));
  return request_text("POST", "/messages?sessionId=" + std::string(session_id), port, headers, body);
}

// Two connections, as a real client holds them: its stream and one for its posts.
void expect_ordinary_client_served(std::uint16_t port, std::string_view bearer) {
  SseClient stream(port, {}, bearer);
  ASSERT_EQ(stream.head().status, 200);
  for (const auto* body : {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
                           R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"}) {
    // A connection of its own for each post, sent at once: the wait for the previous
    // answer on the stream, long on a loaded machine, never counts as a silent connection.
    RawConnection posts(port);
    posts.send(post_text(port, stream.session_id(), body, bearer));
    EXPECT_EQ(posts.read_response().status, 202) << body;
    auto answer = stream.next_message();
    ASSERT_TRUE(answer) << body;
    auto parsed = nlohmann::json::parse(*answer);
    EXPECT_EQ(parsed["id"], nlohmann::json::parse(body)["id"]);
    EXPECT_TRUE(parsed.contains("result")) << *answer;
  }
}

// A method name is echoed in its "Method not found" answer: any client, without
// a token, can make answers this large.
std::string large_unknown_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + std::string(256 * 1024, 'm') + "\"}";
}

class Limited : public ServerTest {
 protected:
  void configure(ServerOptions& options) const override { options.limits = limits_; }
  ServerLimits limits_;
};

class UnreadStream : public Limited {
 protected:
  UnreadStream() {
    limits_.answer_wait = 300ms;
    limits_.header_timeout = 1s;
  }
};

TEST_F(UnreadStream, PostsIntoAStreamNobodyReadsStopAtTheQueuesBound) {
  SseClient unread(port_);
  ASSERT_EQ(unread.head().status, 200);
  RawConnection flood(port_);
  int accepted = 0;
  int refused_in_a_row = 0;
  // Sockets buffer some megabytes of answers before the queue fills; the
  // flood goes on until posts are refused (twice, so that a stream that was
  // only slow does not count as full).
  for (int id = 0; id < 400 && refused_in_a_row < 2; ++id) {
    flood.send(post_text(port_, unread.session_id(), large_unknown_call(id)));
    auto response = flood.read_response();
    ASSERT_TRUE(response.complete) << "post " << id;
    if (response.status == 202) {
      ++accepted;
      refused_in_a_row = 0;
    } else {
      EXPECT_EQ(response.status, 503);
      EXPECT_EQ(response.body, kTooManyWaitingAnswers);
      ++refused_in_a_row;
    }
  }
  ASSERT_EQ(refused_in_a_row, 2) << accepted << " posts accepted, none refused";
  EXPECT_EQ(server_->answers_owed(), kAnswerQueueCapacity);
  // Refused for good while nobody reads, and the bound holds.
  flood.send(post_text(port_, unread.session_id(), large_unknown_call(1000)));
  EXPECT_EQ(flood.read_response().status, 503);
  EXPECT_EQ(server_->answers_owed(), kAnswerQueueCapacity);
  expect_ordinary_client_served(port_, bearer());

  // Reading the stream frees the room again, for new posts too.
  for (int read = 0; read < accepted; ++read) ASSERT_TRUE(unread.next_message()) << "answer " << read;
  flood.send(post_text(port_, unread.session_id(), R"({"jsonrpc":"2.0","id":"after","method":"nope"})"));
  EXPECT_EQ(flood.read_response().status, 202);
  EXPECT_EQ(unread.next_message(),
            R"({"jsonrpc":"2.0","id":"after","error":{"code":-32601,"message":"Method not found: nope"}})");
  unread.close();
  EXPECT_TRUE(eventually([&] { return server_->answers_owed() == 0; }));
}

class PatientPosts : public Limited {
 protected:
  PatientPosts() {
    limits_.answer_wait = kPatience;
    limits_.header_timeout = 300ms;  // shorter than the wait: the wait must not count as silence
  }
};

TEST_F(PatientPosts, APostWaitingForRoomIsAcceptedOnceTheStreamIsRead) {
  SseClient reader(port_);
  RawConnection posts(port_);
  int accepted = 0;
  bool waiting = false;
  for (int id = 0; id < 400 && !waiting; ++id) {
    posts.send(post_text(port_, reader.session_id(), large_unknown_call(id)));
    auto response = posts.read_response(1s);
    if (!response.complete) {
      waiting = true;
      break;
    }
    ASSERT_EQ(response.status, 202);
    ++accepted;
  }
  ASSERT_TRUE(waiting) << accepted << " posts accepted, none waited";
  // The waiting post's answer is the last one due on the stream.
  for (int read = 0; read <= accepted; ++read) ASSERT_TRUE(reader.next_message()) << "answer " << read;
  auto late = posts.read_response();
  EXPECT_EQ(late.status, 202);
  EXPECT_FALSE(reader.next_block(100ms).has_value());
  expect_ordinary_client_served(port_, bearer());
}

class FewConnections : public Limited {
 protected:
  FewConnections() {
    limits_.max_connections = 6;
    limits_.max_streams = 3;
    limits_.header_timeout = std::chrono::minutes(1);
  }
};

// Far more silent connections than places, none of them timing out: each
// newcomer takes the place of the one silent longest, so the client that asks
// is answered while the flood is still open.
TEST_F(FewConnections, AFloodOfSilentConnectionsGivesWayToAClientThatAsks) {
  constexpr std::size_t kFlood = 300;
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (std::size_t i = 0; i < kFlood; ++i) {
    flood.push_back(std::make_unique<RawConnection>(port_));
    ASSERT_TRUE(flood.back()->connected()) << i;
  }
  expect_ordinary_client_served(port_, bearer());
  // Those that gave way were closed, not left holding a descriptor. Which of them gave way follows
  // the order the server accepted them in, and a full listen queue lets a later connection in
  // before an earlier one, so their number is fixed, not which ones.
  std::vector<bool> closed(kFlood, false);
  std::size_t closed_count = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (closed_count < kFlood - 6 && std::chrono::steady_clock::now() < give_up) {
    for (std::size_t i = 0; i < kFlood; ++i) {
      if (closed[i] || !flood[i]->wait_for_close(std::chrono::milliseconds(10))) continue;
      closed[i] = true;
      ++closed_count;
    }
  }
  EXPECT_GE(closed_count, kFlood - 6);
  EXPECT_LE(server_->connection_count(), 6u + 2u);
}

class StreamsOnly : public Limited {
 protected:
  StreamsOnly() {
    limits_.max_connections = 3;
    limits_.max_streams = 3;
    limits_.header_timeout = std::chrono::minutes(1);
  }
};

// With every place held by a stream none is silent to give way: a newcomer is
// refused at once instead of waiting in the listen queue.
TEST_F(StreamsOnly, ConnectionsBeyondTheCapAreRefusedAtOnce) {
  std::vector<std::unique_ptr<SseClient>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(std::make_unique<SseClient>(port_, "", bearer()));
    ASSERT_EQ(streams.back()->head().status, 200);
  }
  for (int i = 0; i < 3; ++i) {
    RawConnection beyond(port_);
    auto refusal = beyond.read_response();
    EXPECT_EQ(refusal.status, 503);
    EXPECT_EQ(refusal.body, kTooManyConnections);
    EXPECT_TRUE(beyond.wait_for_close());
  }
  EXPECT_EQ(server_->connection_count(), 3u);
  streams.clear();
  ASSERT_TRUE(eventually([&] { return server_->connection_count() == 0; }));
  expect_ordinary_client_served(port_, bearer());
}

TEST_F(FewConnections, StreamsBeyondTheirCapAreRefusedAndLeaveRoomForPosts) {
  std::vector<std::unique_ptr<SseClient>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(std::make_unique<SseClient>(port_, "", bearer()));
    ASSERT_EQ(streams.back()->head().status, 200);
  }
  RawConnection beyond(port_);
  beyond.send(request_text("GET", "/sse", port_, {{"Authorization", bearer()}}));
  auto refusal = beyond.read_response();
  EXPECT_EQ(refusal.status, 503);
  EXPECT_EQ(refusal.body, kTooManyStreams);
  EXPECT_EQ(server_->session_count(), 3u);
  beyond.close();
  // The connections the streams leave free still carry posts.
  EXPECT_EQ(post_message(port_, streams[0]->session_id(), R"({"jsonrpc":"2.0","id":1,"method":"nope"})").status, 202);
  EXPECT_TRUE(streams[0]->next_message());
  streams.pop_back();
  ASSERT_TRUE(eventually([&] { return server_->session_count() == 2; }));
  expect_ordinary_client_served(port_, bearer());
}

class TokenlessStreams : public Limited {
 protected:
  TokenlessStreams() {
    limits_.max_connections = 64;
    limits_.max_streams = 4;
    limits_.max_tokenless_streams = 2;
    limits_.header_timeout = std::chrono::minutes(1);
    limits_.tokenless_stream_idle = std::chrono::minutes(1);
  }
};

// Streams without a token fill only their own places: the server's token and
// an agent's still get theirs while every tokenless place is held.
TEST_F(TokenlessStreams, AFullTokenlessCapNeverRefusesAValidToken) {
  std::vector<std::unique_ptr<SseClient>> strangers;
  for (int i = 0; i < 2; ++i) {
    strangers.push_back(std::make_unique<SseClient>(port_));
    ASSERT_EQ(strangers.back()->head().status, 200);
  }
  for (int i = 0; i < 200; ++i) {
    RawConnection beyond(port_);
    beyond.send(request_text("GET", "/sse", port_));
    const auto refusal = beyond.read_response();
    ASSERT_EQ(refusal.status, 503) << i;
    EXPECT_EQ(refusal.body, kTooManyStreams);
  }
  // A wrong token is no token.
  RawConnection wrong(port_);
  wrong.send(request_text("GET", "/sse", port_, {{"Authorization", "Bearer not-the-token"}}));
  EXPECT_EQ(wrong.read_response().status, 503);
  expect_ordinary_client_served(port_, bearer());
  auto agent = server_->agent_tokens()->issue({"task-1", "implementation", "implementer"});
  ASSERT_TRUE(agent) << agent.error();
  expect_ordinary_client_served(port_, "Bearer " + *agent);
  // The strangers' streams were never dropped to make room.
  EXPECT_TRUE(eventually([&] { return server_->session_count() == 2; }));
}

// Streams without a token come and go while one of them waits: each one that
// closes gives its place back at once (so, with two places, the others keep
// opening beside the waiting one, which is never cut), and a POST to a session
// that has closed is refused with 404 and a JSON-RPC error instead of being
// accepted and dropped.
TEST_F(TokenlessStreams, AClosedStreamGivesItsPlaceBackAndItsSessionIsRefused) {
  SseClient waiting(port_);
  ASSERT_EQ(waiting.head().status, 200);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto passer_by = std::make_unique<SseClient>(port_);
    ASSERT_EQ(passer_by->head().status, 200);
    const std::string gone = passer_by->session_id();
    passer_by.reset();
    ASSERT_TRUE(eventually([&] { return server_->session_count() == 1; }));
    const auto refused = post_message(port_, gone, R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})");
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(refused.header("content-type"), "application/json");
    EXPECT_EQ(refused.body, R"({"jsonrpc":"2.0","id":7,"error":{"code":-32001,"message":"Session not found"}})");
  }
  // A notification has no id to answer with; a session never issued is refused alike.
  const auto never = post_message(port_, "never-issued", R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_EQ(never.status, 404);
  EXPECT_EQ(never.body, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32001,"message":"Session not found"}})");
  // The tool a refused POST named never ran.
  const auto tool = post_message(
      port_, "never-issued", R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"echo"}})", bearer());
  EXPECT_EQ(tool.status, 404);
  EXPECT_TRUE(dispatcher_->calls().empty());

  EXPECT_EQ(post_message(port_, waiting.session_id(), R"({"jsonrpc":"2.0","id":9,"method":"nope"})").status, 202);
  const auto answer = waiting.next_message();
  ASSERT_TRUE(answer) << "the waiting stream was cut";
  EXPECT_EQ(nlohmann::json::parse(*answer)["id"], 9);
}

class IdleTokenlessStreams : public Limited {
 protected:
  IdleTokenlessStreams() {
    limits_.max_tokenless_streams = 2;
    limits_.tokenless_stream_idle = 100ms;
  }
};

// A stream without a token that stays idle past its limit is not cut for it:
// streams opening and closing beside it, each giving its place back, leave it
// open. Only a newcomer that finds every tokenless place taken makes the one
// idle longest give way; an answer makes a stream busy again, and a stream
// with a token never gives way.
TEST_F(IdleTokenlessStreams, GiveWayOnlyWhenEveryPlaceIsTaken) {
  auto call = [](int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"nope"})"; };
  SseClient agent_stream(port_, "", bearer());
  ASSERT_EQ(agent_stream.head().status, 200);
  SseClient waiting(port_);
  ASSERT_EQ(waiting.head().status, 200);
  ASSERT_TRUE(eventually([&] { return server_->idle_tokenless_stream_count() == 1; }))
      << "the stream idle past its limit is not kept open, ready to give way";
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto passer_by = std::make_unique<SseClient>(port_);
    ASSERT_EQ(passer_by->head().status, 200);
    passer_by.reset();
    ASSERT_TRUE(eventually([&] { return server_->session_count() == 2; }));
  }
  EXPECT_EQ(post_message(port_, waiting.session_id(), call(1)).status, 202);
  ASSERT_TRUE(waiting.next_message()) << "the idle stream was cut";

  ASSERT_TRUE(eventually([&] { return server_->idle_tokenless_stream_count() == 1; }));
  SseClient other(port_);
  ASSERT_EQ(other.head().status, 200);
  ASSERT_TRUE(eventually([&] { return server_->idle_tokenless_stream_count() == 2; }));
  SseClient newcomer(port_);
  ASSERT_EQ(newcomer.head().status, 200);
  ASSERT_TRUE(eventually([&] { return server_->session_count() == 3; }));
  EXPECT_FALSE(waiting.next_block().has_value());
  EXPECT_EQ(post_message(port_, waiting.session_id(), call(2)).status, 404);
  for (auto* kept : {&other, &newcomer, &agent_stream}) {
    const std::string authorization = kept == &agent_stream ? bearer() : "";
    EXPECT_EQ(post_message(port_, kept->session_id(), call(3), authorization).status, 202);
    EXPECT_TRUE(kept->next_message());
  }
}

class ShortTimeouts : public Limited {
 protected:
  ShortTimeouts() {
    limits_.header_timeout = 200ms;
    limits_.idle_timeout = 200ms;
  }
};

TEST_F(ShortTimeouts, SilentConnectionsAreClosed) {
  struct Case {
    const char* what;
    std::string first;  // sent at once
    bool answered;      // a whole request, answered before the silence
  };
  const std::string health = request_text("GET", "/health", port_);
  const Case cases[] = {
      {"nothing sent", "", false},
      {"half a header", health.substr(0, health.size() - 2), false},
      {"a body that never ends",
       "POST /messages?sessionId=x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           "\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\"",
       false},
      {"idle after a request", health, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection connection(port_);
    connection.send(c.first);
    if (c.answered) {
      EXPECT_EQ(connection.read_response().status, 200);
    }
    EXPECT_TRUE(connection.wait_for_close());
  }
  ASSERT_TRUE(eventually([&] { return server_->connection_count() == 0; }));
  expect_ordinary_client_served(port_, bearer());
}

TEST_F(ShortTimeouts, AStreamOutlivesTheTimeouts) {
  SseClient stream(port_);
  // Connections made after the stream, one silent and one idle after its answer:
  // once the server has closed both, either time-out has passed over the stream too.
  RawConnection silent(port_);
  RawConnection idle(port_);
  idle.send(request_text("GET", "/health", port_));
  EXPECT_EQ(idle.read_response().status, 200);
  ASSERT_TRUE(silent.wait_for_close());
  ASSERT_TRUE(idle.wait_for_close());
  EXPECT_EQ(post_message(port_, stream.session_id(), R"({"jsonrpc":"2.0","id":1,"method":"nope"})").status, 202);
  EXPECT_TRUE(stream.next_message());
}

TEST(DerivedCaps, LeaveAReserveOfDescriptorsAndRoomForPosts) {
  for (std::size_t descriptors : {300u, 1024u, 4096u, 20000u, 65536u}) {
    SCOPED_TRACE(descriptors);
    const ServerLimits limits = with_derived_caps({}, descriptors);
    EXPECT_LE(limits.max_connections + 256, descriptors);
    EXPECT_LE(limits.max_connections * 2, descriptors);
    EXPECT_GE(limits.max_connections, 2u);
    EXPECT_LT(limits.max_streams, limits.max_connections);
    EXPECT_GE(limits.max_streams, 1u);
    EXPECT_GE(limits.max_tokenless_streams, 1u);
    EXPECT_LE(limits.max_tokenless_streams, 32u);
    EXPECT_LE(limits.max_tokenless_streams, limits.max_streams);
  }
  ServerLimits given;
  given.max_connections = 7;
  given.max_streams = 5;
  const ServerLimits kept = with_derived_caps(given, 1024);
  EXPECT_EQ(kept.max_connections, 7u);
  EXPECT_EQ(kept.max_streams, 5u);
}

// A tool that holds its blocking-pool thread until the test lets it go, and one
// whose answer is kept; any other call is the echo dispatcher's.
class HoldingDispatcher : public EchoDispatcher {
 public:
  std::optional<ToolOutcome> call_tool_at_once(const ToolCall& call) override {
    if (call.name != "kept") return std::nullopt;
    return ToolOutcome(std::vector<McpContent>{McpContent::of_text("kept answer")});
  }
  void call_tool(ToolCall call, AsyncRuntime& runtime, ToolDone done) override {
    if (call.name == "hold") {
      std::unique_lock held(mutex_);
      holding_ = true;
      changed_.notify_all();
      changed_.wait(held, [this] { return released_; });
    }
    EchoDispatcher::call_tool(std::move(call), runtime, std::move(done));
  }
  bool wait_until_holding() {
    std::unique_lock held(mutex_);
    return changed_.wait_for(held, kPatience, [this] { return holding_; });
  }
  void release() {
    std::lock_guard held(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
};

class HeldPool : public ServerTest {
 protected:
  void configure(ServerOptions& options) const override {
    options.threads.blocking = 1;
    options.dispatcher = holding_;
  }
  void TearDown() override {
    holding_->release();
    ServerTest::TearDown();
  }
  std::shared_ptr<HoldingDispatcher> holding_ = std::make_shared<HoldingDispatcher>();
};

// Tools holding every thread of the blocking pool keep no client from starting its
// session nor from a kept answer: initialize, a notification and a tool call the
// dispatcher answers at once take no turn on the pool; the held call still answers
// once it is let go.
TEST_F(HeldPool, AClientStartsItsSessionWhileToolsHoldThePool) {
  SseClient stream(port_, {}, bearer());
  ASSERT_EQ(stream.head().status, 200);
  const auto post = [&](std::string_view body) { return post_message(port_, stream.session_id(), body, bearer()); };
  ASSERT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"hold"}})").status, 202);
  ASSERT_TRUE(holding_->wait_until_holding());
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").status, 202);
  ASSERT_EQ(post(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{}})").status, 202);
  const auto initialized = stream.next_message();
  ASSERT_TRUE(initialized);
  EXPECT_EQ(nlohmann::json::parse(*initialized)["id"], 2);
  EXPECT_TRUE(nlohmann::json::parse(*initialized)["result"].contains("protocolVersion")) << *initialized;
  ASSERT_EQ(post(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"kept"}})").status, 202);
  const auto kept = stream.next_message();
  ASSERT_TRUE(kept);
  EXPECT_EQ(nlohmann::json::parse(*kept)["id"], 3);
  EXPECT_EQ(nlohmann::json::parse(*kept)["result"]["content"][0]["text"], "kept answer") << *kept;
  holding_->release();
  const auto held = stream.next_message();
  ASSERT_TRUE(held);
  EXPECT_EQ(nlohmann::json::parse(*held)["id"], 1);
}

TEST(DescriptorLimit, IsRaisedWhenTheServerStarts) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const rlim_t expected = std::max(before.rlim_cur, std::min<rlim_t>(before.rlim_max, 65536));
  rlimit lowered = before;
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  ServerOptions options;
  options.dispatcher = std::make_shared<EchoDispatcher>();
  auto started = McpServer::start(std::move(options));
  ASSERT_TRUE(started) << started.error();
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, std::min<rlim_t>(before.rlim_max, 65536));
  EXPECT_EQ((*started)->limits().max_connections, with_derived_caps({}, after.rlim_cur).max_connections);
  (*started)->stop();
  before.rlim_cur = std::max(before.rlim_cur, expected);
  ::setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
}  // namespace korvane::mcp::testing
