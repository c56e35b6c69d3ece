// A connection the accept loop has just taken, before its own task first runs:
// on a busy machine the loop can take several before any of them runs, and each
// must already count as silent so that a newcomer finds one to make room.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <condition_variable>
#include <mutex>

#include "agents/tokens/agent_tokens.h"
#include "mcp/http/http_connection.h"
#include "mcp/server/server_core.h"
#include "raw_http.h"
#include "store/state/async_runtime.h"

namespace korvane::mcp::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Holds every worker of a runtime until released, so nothing queued on it runs meanwhile.
class HeldWorkers {
 public:
  HeldWorkers(AsyncRuntime& runtime, std::size_t workers) {
    for (std::size_t i = 0; i < workers; ++i) {
      asio::post(runtime.io(), [this] {
        std::unique_lock held(mutex_);
        ++holding_;
        changed_.notify_all();
        changed_.wait(held, [this] { return released_; });
      });
    }
    std::unique_lock held(mutex_);
    changed_.wait(held, [&] { return holding_ == workers; });
  }
  ~HeldWorkers() { release(); }
  void release() {
    std::lock_guard held(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t holding_ = 0;
  bool released_ = false;
};

TEST(AcceptedConnection, IsSilentBeforeItsTaskRunsAndGivesWayWhenAsked) {
  constexpr std::size_t kWorkers = 2;
  AsyncRuntime runtime({.workers = kWorkers, .blocking = 1});
  tcp::acceptor acceptor(runtime.io(), tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  const auto port = acceptor.local_endpoint().port();
  auto core = std::make_shared<ServerCore>("token", port, std::make_shared<agent_tokens::AgentTokens>(), nullptr,
                                           std::chrono::seconds(30), ServerLimits{.max_connections = 2}, runtime);

  HeldWorkers held(runtime, kWorkers);
  RawConnection client(port);
  ASSERT_TRUE(client.connected());
  tcp::socket socket = acceptor.accept(asio::make_strand(runtime.io()));
  auto ticket = core->connections->try_take();
  ASSERT_TRUE(ticket);
  serve_connection(core, std::move(socket), std::move(*ticket));

  // Its task has not run: the workers are held.
  EXPECT_EQ(core->silent.size(), 1u);
  EXPECT_TRUE(core->silent.end_oldest());
  held.release();
  EXPECT_TRUE(client.wait_for_close());
  // Its task saw the close and ended, letting go of the server's state.
  EXPECT_TRUE(core->live.wait_until_none(kPatience));
}

}  // namespace
}  // namespace korvane::mcp::testing
