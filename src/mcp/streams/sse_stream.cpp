// The stream is driven by completions on the socket's strand: one read kept
// pending to notice a client that goes away, one write at a time, one receive
// from the queue after each answer is written (so the queue's bound of 64 is
// the back-pressure point), and the keep-alive timer.
#include "mcp/streams/sse_stream.h"

#include "base/asio.h"

#include <array>
#include <deque>
#include <functional>

#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>

#include "mcp/server/server_core.h"
#include "mcp/streams/sse_events.h"

namespace korvane::mcp {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Everything, in as few system calls as the socket takes: asio's own rule for
// "all" hands the kernel at most 64 KiB a call, which splits a catalogue listing.
std::size_t whole_event(const boost::system::error_code& ec, std::size_t) { return ec ? 0 : std::size_t{1} << 20; }

class SseStream : public std::enable_shared_from_this<SseStream> {
 public:
  SseStream(std::shared_ptr<ServerCore> core, tcp::socket socket, std::string session_id,
            const McpClientSession& session, Occupancy::Ticket connection, Occupancy::Ticket stream,
            std::optional<std::chrono::milliseconds> idle_limit)
      : core_(std::move(core)),
        socket_(std::move(socket)),
        keepalive_(socket_.get_executor()),
        idle_(socket_.get_executor()),
        idle_limit_(idle_limit),
        session_id_(std::move(session_id)),
        queue_(session.sender),
        room_(session.room),
        abandoned_(session.abandoned),
        tickets_{std::move(connection), std::move(stream)} {}

  void start() {
    live_.emplace(core_->live.add(end_soon()));
    write({sse_event("endpoint", messages_endpoint(core_->port, session_id_)), nullptr, {}}, true);
    read();
    arm_keepalive();
    arm_idle();
  }

 private:
  // One event, written as its text's pieces in one chunk; a shared body (a kept
  // listing) goes out from its own buffer.
  struct Pending {
    AnswerTextParts text;
    bool then_receive;  // an answer's slot in the queue is free again once it is written
  };

  void read() {
    socket_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                              if (ec) return self->end();
                              self->read();  // whatever a client sends on its stream is not looked at
                            });
  }

  void receive() {
    queue_->async_receive(
        asio::bind_executor(socket_.get_executor(), [self = shared_from_this()](std::optional<QueuedAnswer> queued) {
          if (self->ended_) return;
          if (!queued) return self->end();
          self->arm_idle();
          self->write(sse_message_event(to_compact_parts(queued->answer)), true);
        }));
  }

  void arm_keepalive() {
    keepalive_.expires_after(core_->keepalive_period);
    keepalive_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || self->ended_) return;
      if (self->outbox_.empty()) self->write({std::string(kKeepAliveComment), nullptr, {}}, false);
      self->arm_keepalive();
    });
  }

  // Ends the stream on its own strand; never blocks the caller.
  std::function<void()> end_soon() {
    return [weak = weak_from_this(), executor = socket_.get_executor()] {
      asio::post(executor, [weak] {
        if (auto self = weak.lock()) self->end();
      });
    };
  }

  // Each answer written starts the idle time anew; a keep-alive comment does
  // not. Once it has passed, the stream is only ready to give way: it ends
  // when a newcomer finds every place of its kind taken, never before.
  void arm_idle() {
    if (!idle_limit_) return;
    giving_way_.reset();
    idle_.expires_after(*idle_limit_);
    idle_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec || self->ended_) return;
      self->giving_way_.emplace(self->core_->idle_tokenless.add(self->end_soon()));
    });
  }

  void write(AnswerTextParts text, bool then_receive) {
    outbox_.push_back({std::move(text), then_receive});
    if (outbox_.size() == 1) write_front();
  }

  void write_front() {
    const AnswerTextParts& text = outbox_.front().text;
    const std::array<asio::const_buffer, 3> pieces{
        asio::buffer(text.head), text.body ? asio::buffer(*text.body) : asio::const_buffer(), asio::buffer(text.tail)};
    asio::async_write(socket_, http::make_chunk(pieces), whole_event,
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                        if (self->ended_) return;
                        if (ec) return self->end();
                        const bool then_receive = self->outbox_.front().then_receive;
                        self->outbox_.pop_front();
                        if (then_receive) self->receive();
                        if (!self->outbox_.empty()) self->write_front();
                      });
  }

  // The queue and the slots are closed before the session leaves the
  // registry, so that no POST is left waiting for room nobody frees any more.
  void end() {
    if (ended_) return;
    ended_ = true;
    // First, so that no newcomer counts on an ending stream to make room.
    giving_way_.reset();
    queue_->close();
    room_->close();
    abandoned_->fire();
    keepalive_.cancel();
    idle_.cancel();
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    tickets_ = {};
    // The stream stays live work until its session has left the registry.
    core_->sessions.erase(session_id_);
    live_.reset();
  }

  std::shared_ptr<ServerCore> core_;
  tcp::socket socket_;
  asio::steady_timer keepalive_;
  asio::steady_timer idle_;
  const std::optional<std::chrono::milliseconds> idle_limit_;
  std::string session_id_;
  std::shared_ptr<AnswerQueue> queue_;
  std::shared_ptr<AnswerSlots> room_;
  std::shared_ptr<AbandonSignal> abandoned_;
  struct Tickets {
    std::optional<Occupancy::Ticket> connection;
    std::optional<Occupancy::Ticket> stream;
  } tickets_;
  std::optional<LiveWork::Entry> live_;
  std::optional<LiveWork::Entry> giving_way_;
  std::deque<Pending> outbox_;
  std::array<char, 512> scratch_{};
  bool ended_ = false;
};

}  // namespace

void run_sse_stream(std::shared_ptr<ServerCore> core, tcp::socket socket, std::string session_id,
                    const McpClientSession& session, Occupancy::Ticket connection, Occupancy::Ticket stream,
                    std::optional<std::chrono::milliseconds> idle_limit) {
  std::make_shared<SseStream>(std::move(core), std::move(socket), std::move(session_id), session, std::move(connection),
                              std::move(stream), idle_limit)
      ->start();
}

}  // namespace korvane::mcp
