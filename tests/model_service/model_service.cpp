// The scripted model service on Beast: one thread, callbacks, keep-alive connections.
#include "model_service.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "base/ascii_case.h"

namespace korvane::model_service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Runs a loopback HTTP server that answers POST /v1/messages with turns from a responder and
// records every request it reads. One background thread runs the io_context: accept() hands each
// socket to a Connection, which reads a request, passes it to Impl::answer, writes the response
// and reads again while the connection is kept alive. The test's threads look at the same record
// through ModelService, so the mutex guards requests, tool results, the turn count and the stopped
// flag. stop() ends the thread before the listener is closed.
constexpr std::size_t kBodyLimit = 64u * 1024 * 1024;

// The 11 is Beast's form of HTTP/1.1. No length is set here; Connection::on_read does that for
// every response through prepare_payload().
Response json_response(http::status status, const json& body) {
  Response response(status, 11);
  response.set(http::field::content_type, "application/json");
  response.body() = body.dump();
  return response;
}

Response api_error(http::status status, const std::string& type, const std::string& message) {
  return json_response(status, {{"type", "error"}, {"error", {{"type", type}, {"message", message}}}});
}

// The tool_result blocks in the messages of a request's body, in their order.
std::vector<json> tool_results_in(const json& body) {
  std::vector<json> results;
  if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array()) return results;
  for (const auto& message : body["messages"]) {
    if (!message.is_object() || !message.contains("content") || !message["content"].is_array()) continue;
    for (const auto& block : message["content"])
      if (block.is_object() && block.value("type", "") == "tool_result") results.push_back(block);
  }
  return results;
}

}  // namespace

// Without a '?', find() gives npos and substr() keeps the whole target; "/v1/messages?x=1" becomes
// "/v1/messages".
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

nlohmann::json RecordedRequest::json() const {
  // The false turns exceptions off, so a malformed or empty body yields a discarded value,
  // returned as null. Callers check is_object() before looking up keys.
  auto parsed = json::parse(body, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// Content may be a plain string or an array of items. Text items are joined with no separator and
// other kinds skipped, so "a", an image and "b" give "ab". Any other content gives an empty
// string.
std::string tool_result_text(const nlohmann::json& tool_result) {
  const auto content = tool_result.value("content", json());
  if (content.is_string()) return content.get<std::string>();
  std::string text;
  if (content.is_array()) {
    for (const auto& item : content) {
      if (item.value("type", "") == "text") text += item.value("text", "");
    }
  }
  return text;
}

// What the connections share: the script, the record and the live sockets.
struct ModelService::Impl {
  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  Responder responder;
  std::size_t next_turn = 0;
  std::vector<RecordedRequest> requests;
  // Each tool_use id's result as it first came, so that a test polling for one
  // costs a look-up rather than a parse of every request the CLI ever sent.
  std::map<std::string, json, std::less<>> tool_results;
  mutable std::condition_variable request_recorded;  // after each request recorded, and on stop
  bool stopped = false;

  Response answer(const Request& request);
  void accept();
};

namespace {

// Stays alive through the shared_ptr captured by its pending operation, so it must be created with
// make_shared. When a handler finishes without starting another operation, the object goes away.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(ModelService::Impl& service, tcp::socket socket) : service_(service), stream_(std::move(socket)) {}

  void read() {
    // A Beast parser serves a single message, so each request gets a fresh one. buffer_ is kept,
    // because it may already hold bytes of the next request.
    parser_.emplace();
    // Replaces Beast's smaller default with 67,108,864 bytes (64 * 1024 * 1024). A larger body
    // ends the read with an error, and the connection closes unanswered.
    parser_->body_limit(kBodyLimit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

 private:
  void on_read(beast::error_code ec) {
    if (ec) return close();
    Request request = parser_->release();
    // Kept in a member because async_write only refers to the response, which must outlive this
    // function.
    response_ = service_.answer(request);
    response_.keep_alive(request.keep_alive());
    response_.prepare_payload();
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec || !self->response_.keep_alive()) return self->close();
      self->read();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  ModelService::Impl& service_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Response response_;
};

}  // namespace

void ModelService::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      // A failed accept is retried only while the listener is open; otherwise the chain ends here.
      if (acceptor.is_open()) accept();
      return;
    }
    std::make_shared<Connection>(*this, std::move(socket))->read();
    accept();
  });
}

Response ModelService::Impl::answer(const Request& request) {
  RecordedRequest recorded{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
  // Names are lowercased so that tests can look them up in one spelling. If a header is repeated,
  // the last value wins.
  for (const auto& field : request)
    recorded.headers[ascii_lower(std::string_view(field.name_string().data(), field.name_string().size()))] =
        std::string(field.value());
  // The path, body and results are worked out before the lock is taken, and before recorded is
  // moved away below.
  const std::string path = recorded.path();
  const json body = recorded.json();
  const std::vector<json> results = tool_results_in(body);

  std::optional<ScriptedTurn> turn;
  std::size_t turn_number = 0;
  const bool messages = request.method() == http::verb::post && path == "/v1/messages";
  {
    std::lock_guard held(mutex);
    requests.push_back(std::move(recorded));
    // try_emplace leaves an existing entry alone, so a result sent again in a later request's
    // history does not replace the first.
    for (const auto& result : results) tool_results.try_emplace(result.value("tool_use_id", ""), result);
    if (messages) {
      // Called with the mutex held, which keeps turns in step with the record. A responder must
      // therefore not call requests(), turns_taken(), tool_result(), await() or stop() on this
      // service, as each takes the same mutex.
      turn = responder(body);
      // Incremented before use, so the first turn is number 1 and its id "msg_scripted_1". A
      // refused request uses up no number.
      if (turn) turn_number = ++next_turn;
    }
  }
  // Notified for every request, including those answered with an error, since they are recorded
  // too.
  request_recorded.notify_all();

  if (request.method() == http::verb::post && path == "/v1/messages/count_tokens")
    return json_response(http::status::ok, {{"input_tokens", 10}});
  // Token counting has to be answered above this line, because it is not a messages request and
  // would end as a 404.
  if (!messages) return api_error(http::status::not_found, "not_found_error", "Not found: " + path);
  if (!turn) return api_error(http::status::bad_request, "invalid_request_error", "The script has no more turns");

  const std::string message_id = "msg_scripted_" + std::to_string(turn_number);
  const std::string model = body.is_object() ? body.value("model", "scripted-model") : "scripted-model";
  if (body.is_object() && body.value("stream", false)) {
    Response response(http::status::ok, 11);
    response.set(http::field::content_type, "text/event-stream");
    response.set(http::field::cache_control, "no-cache");
    response.body() = turn_event_stream(*turn, message_id, model);
    return response;
  }
  return json_response(http::status::ok, turn_message(*turn, message_id, model));
}

ModelService::ModelService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ModelService::~ModelService() { stop(); }

Result<std::unique_ptr<ModelService>> ModelService::start(std::vector<ScriptedTurn> script) {
  // The script and its position are held through shared pointers, so copies of the responder
  // advance one common position.
  auto shared = std::make_shared<std::vector<ScriptedTurn>>(std::move(script));
  auto next = std::make_shared<std::size_t>(0);
  return start_responding([shared, next](const json&) -> std::optional<ScriptedTurn> {
    if (*next >= shared->size()) return std::nullopt;
    return (*shared)[(*next)++];
  });
}

Result<std::unique_ptr<ModelService>> ModelService::start_responding(Responder responder) {
  auto impl = std::make_unique<Impl>();
  impl->responder = std::move(responder);
  // Port 0 lets the system pick a free one, which local_endpoint() reports after the bind.
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  beast::error_code ec;
  impl->acceptor.open(loopback.protocol(), ec);
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(loopback, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) impl->port = impl->acceptor.local_endpoint(ec).port();
  if (ec) return fail("Failed to start the model service: " + ec.message());
  // The first accept is queued before the thread starts; with no work pending, run() would return
  // at once.
  impl->accept();
  impl->thread = std::thread([io = &impl->io] { io->run(); });
  return std::unique_ptr<ModelService>(new ModelService(std::move(impl)));
}

std::uint16_t ModelService::port() const { return impl_->port; }

std::string ModelService::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<RecordedRequest> ModelService::requests() const {
  std::lock_guard held(impl_->mutex);
  return impl_->requests;
}

std::size_t ModelService::turns_taken() const {
  std::lock_guard held(impl_->mutex);
  return impl_->next_turn;
}

std::optional<nlohmann::json> ModelService::tool_result(const std::string& tool_use_id) const {
  std::lock_guard held(impl_->mutex);
  const auto found = impl_->tool_results.find(tool_use_id);
  if (found == impl_->tool_results.end()) return std::nullopt;
  return found->second;
}

bool ModelService::await(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock held(impl_->mutex);
  // done() runs unlocked because it may call accessors that take this mutex. If 3 requests were
  // seen and a fourth arrives meanwhile, the wait ends immediately. Only a new request or stop()
  // wakes it early; after a timeout or a stop, done() is asked one last time and decides the
  // result.
  while (true) {
    // Counted before `done` is asked, so a request recorded while it is asked ends the wait below at once.
    const std::size_t seen = impl_->requests.size();
    held.unlock();
    if (done()) return true;
    held.lock();
    const bool more = impl_->request_recorded.wait_until(
        held, deadline, [&] { return impl_->requests.size() != seen || impl_->stopped; });
    if (!more || impl_->stopped) {
      held.unlock();
      return done();
    }
  }
}

void ModelService::stop() {
  {
    std::lock_guard held(impl_->mutex);
    // Makes a repeated call harmless, such as the destructor's after an explicit stop().
    if (impl_->stopped) return;
    impl_->stopped = true;
  }
  impl_->request_recorded.notify_all();
  // Once the thread has left the io_context, the listener is ours to close;
  // the connections go with their pending operations when the context does.
  impl_->io.stop();
  // A joinable std::thread must be joined before it is destroyed, or the program terminates.
  if (impl_->thread.joinable()) impl_->thread.join();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

}  // namespace korvane::model_service
