// The crash-report client against a stand-in service on 127.0.0.1: the
// envelopes it posts (layout, headers, the scope's user, tags and breadcrumbs,
// scrubbed paths), log batches and transactions, rate limits, failures, the
// bounded shutdown, and a build without a DSN that sends nothing.
#include "services/crash_reporting/crash_report_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "services/crash_reporting/agent_blocker_report.h"
#include "services/crash_reporting/anonymous_machine_id.h"
#include "services/crash_reporting/crash_user.h"
#include "services/crash_reporting/error_reporting.h"
#include "services/crash_reporting/frontend_error_report.h"
#include "crash_standin.h"
#include "envelope_reading.h"
#include "base/logging/crash_reporter.h"
#include "base/logging/log.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"

namespace korvane::crash_reporting {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using standin::StandinAnswer;
using standin::StandinHttpServer;
using testing::ReadEnvelope;

// An upper limit for flushes whose true result the tests rely on. It is large so that a slow
// machine does not turn a working send into a failed test.
constexpr auto kFlushLimit = std::chrono::seconds(20);

// Accepts lowercase digits only, and only at the exact length: 32 for event and trace ids, 16 for
// span ids. An id with dashes or capitals fails.
bool is_hex(const std::string& text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class CrashClientTest : public ::testing::Test {
 protected:
  void TearDown() override {
    logging::install_crash_reporter_client(nullptr);
    set_current_crash_report_client(nullptr);
  }

  ClientOptions options() const {
    ClientOptions options = init_sentry();
    options.dsn = testing::dsn_of(server);
    options.install_crash_handlers = false;
    options.shutdown_timeout = 200ms;
    return options;
  }

  // Uses EXPECT because GoogleTest's ASSERT macros return without a value and so do not compile in
  // a function that returns one.
  std::shared_ptr<CrashReportClient> start(ClientOptions options) {
    auto client = CrashReportClient::start(std::move(options));
    EXPECT_TRUE(client);
    return client;
  }

  // Every envelope the stand-in received, in order.
  std::vector<ReadEnvelope> envelopes() const {
    std::vector<ReadEnvelope> read;
    for (const auto& request : server.requests()) {
      // A body that does not parse as an envelope is skipped, so this list can be shorter than the
      // server's. Checks that nothing more was sent therefore count the requests themselves.
      if (auto envelope = testing::read_envelope(request.body)) read.push_back(std::move(*envelope));
    }
    return read;
  }

  // The payloads of the items of `type`, over all envelopes.
  std::vector<json> payloads(const std::string& type) const {
    std::vector<json> found;
    for (const ReadEnvelope& envelope : envelopes()) {
      for (const auto& item : envelope.items) {
        // The payload is copied because the envelopes are a temporary that ends with the loop.
        // Order is that of arrival, then of position within the envelope, which lets tests index
        // the result by capture order.
        if (item.header["type"] == type) found.push_back(item.payload);
      }
    }
    return found;
  }

  // Outlives the clients that are local to a test body, since a fixture's members are destroyed
  // after the body and TearDown have finished.
  StandinHttpServer server;
};

// Takes its text and fields as views, so the caller keeps the storage. The calls in these tests
// pass literals or locals that live past the capture.
logging::CrashLogRecord record(logging::Level level, std::string_view target, std::string_view message,
                               std::span<const logging::Field> fields = {}) {
  return logging::CrashLogRecord{level, target, message, fields, {}};
}

// One event is filled with local paths in its message, tags, extra data and a context, on top of a
// scope with a user and breadcrumbs. The single request that results is then checked from the HTTP
// headers inward.
TEST_F(CrashClientTest, AnEventEnvelopeCarriesTheScopeWithEveryLocalPathScrubbed) {
  auto client = start(options());
  client->set_user(CrashUser{"github:ann", "Ann", std::nullopt});
  // 22 breadcrumbs: the two oldest fall out of the 20 kept.
  std::vector<std::string> messages;
  // All strings are built before the second loop takes views of them, since a growing vector moves
  // its elements. With i from 0 to 21, dropping steps 0 and 1 leaves steps 2 to 21, which are the
  // 20 checked below.
  for (int i = 0; i < 22; ++i)
    messages.push_back("step " + std::to_string(i) + " in /srv/work/repo-" + std::to_string(i));
  // The breadcrumb's category is expected to be this field's value, "project", and not the
  // record's target, "korvane_lib::project".
  const logging::Field category("category", "project");
  for (const std::string& message : messages)
    client->add_breadcrumb(record(logging::Level::Info, "korvane_lib::project", message, std::span(&category, 1)));

  CrashEvent event;
  event.message = "failed to open /var/lib/korvane/state.json";
  event.tags = {{"repo", "/srv/work/repo"}, {"stage", "build"}};
  event.extra = {{"error", "/root/.korvane/x"}, {"count", 3}};
  // A host name is expected to stay out of the payload even when the caller supplies one.
  event.server_name = "ann-laptop";
  event.contexts["app"] = json{{"cwd", "/opt/work"}, {"mode", "standard"}};
  const auto id = client->capture_event(event);
  ASSERT_TRUE(id);
  // Capturing hands back an id without waiting for the service's answer, so the requests may be
  // read only after a successful flush.
  ASSERT_TRUE(client->flush(kFlushLimit));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, std::string("/api/") + testing::kProjectId + "/envelope/");
  EXPECT_EQ(request.headers.at("content-type"), "application/x-sentry-envelope");
  EXPECT_EQ(request.headers.at("user-agent"), "korvane-desktop/1.3.0");
  // The key is the part of the DSN before the "@". The service reads it from this header to tell
  // which project key is posting.
  EXPECT_EQ(
      request.headers.at("x-sentry-auth"),
      std::string("Sentry sentry_version=7, sentry_client=korvane-desktop/1.3.0, sentry_key=") + testing::kPublicKey);

  const auto envelope = testing::read_envelope(request.body);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->header["event_id"], *id);
  EXPECT_TRUE(is_hex(*id, 32));
  EXPECT_EQ(envelope->header["dsn"], testing::dsn_of(server));
  EXPECT_TRUE(envelope->header.contains("sent_at"));
  // The extra parentheses around the json value are needed: the preprocessor does not treat braces
  // as grouping, so the commas inside would otherwise split the macro's arguments.
  EXPECT_EQ(envelope->header["sdk"], (json{{"name", "korvane-desktop"}, {"version", "1.3.0"}}));
  ASSERT_EQ(envelope->items.size(), 1u);
  EXPECT_EQ(envelope->items[0].header["type"], "event");

  const json& payload = envelope->items[0].payload;
  EXPECT_EQ(payload["event_id"], *id);
  EXPECT_EQ(payload["level"], "error");
  EXPECT_EQ(payload["platform"], "native");
  EXPECT_EQ(payload["release"], "korvane@1.3.0");
  EXPECT_EQ(payload["environment"], "production");
  EXPECT_TRUE(payload.contains("timestamp"));
  EXPECT_FALSE(payload.contains("server_name"));
  EXPECT_EQ(payload["message"], (json{{"formatted", "failed to open [scrubbed]"}}));
  EXPECT_EQ(payload["tags"], (json{{"repo", "[scrubbed]"}, {"stage", "build"}}));
  // Extra data is treated more strictly than tags. The "error" entry held a path and is gone
  // altogether, while the "repo" tag above kept its name with a placeholder as its value.
  EXPECT_EQ(payload["extra"], (json{{"count", 3}}));
  EXPECT_EQ(payload["user"], (json{{"id", "github:ann"}, {"username", "Ann"}}));
  EXPECT_EQ(payload["contexts"]["app"], (json{{"cwd", "[scrubbed]"}, {"mode", "standard"}}));
  // The os and device contexts come from the client and stand beside the "app" context that the
  // caller supplied.
  EXPECT_EQ(payload["contexts"]["os"]["name"], "Linux");
  EXPECT_TRUE(payload["contexts"]["device"].contains("arch"));

  const json& crumbs = payload["breadcrumbs"]["values"];
  ASSERT_EQ(crumbs.size(), 20u);
  EXPECT_EQ(crumbs.front()["message"], "step 2 in [scrubbed]");
  EXPECT_EQ(crumbs.back()["message"], "step 21 in [scrubbed]");
  EXPECT_EQ(crumbs.back()["category"], "project");
  EXPECT_EQ(crumbs.back()["type"], "default");
  EXPECT_EQ(crumbs.back()["level"], "info");

  // The reporting thread's stack, outermost first, as addresses the images cover.
  const json& threads = payload["threads"]["values"];
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]["current"], true);
  const json& frames = threads[0]["stacktrace"]["frames"];
  ASSERT_FALSE(frames.empty());
  for (const json& frame : frames) {
    EXPECT_TRUE(frame.contains("instruction_addr"));
    // No absolute path leaves; a relative one from a library's debug information may.
    for (const char* key : {"filename", "abs_path"}) {
      if (frame.contains(key)) {
        EXPECT_NE(frame[key].get<std::string>().front(), '/') << frame.dump();
      }
    }
  }
  const json& images = payload["debug_meta"]["images"];
  ASSERT_FALSE(images.empty());
  for (const json& image : images) {
    EXPECT_EQ(image["type"], "symbolic");
    // An image is named by its file name alone, so the folder a library was loaded from is not
    // revealed.
    EXPECT_EQ(image["code_file"].get<std::string>().find('/'), std::string::npos) << image.dump();
    EXPECT_TRUE(image["image_size"].is_number());
  }
}

// The first two reports go through free functions that take no client and so depend on the
// installed one. The third is handed to the client directly. Their order fixes the indexes used
// below.
TEST_F(CrashClientTest, TheProgramsReportsReachTheServiceThroughTheInstalledClient) {
  auto client = start(options());
  logging::install_crash_reporter_client(client);

  EXPECT_TRUE(report_frontend_error("TypeError", "x is undefined", "at f (/home/ann/app/index.js:1:2)", "in App"));
  // Phase 0 is a real phase and must arrive as the tag "0", not be taken for a missing value. The
  // note's outer spaces are trimmed before it is joined to the reason after a blank line.
  EXPECT_TRUE(report_blocker_to_crash_reporter("task-1", "implementation", 0, "stuck", "  see the log  "));
  const logging::Field fields[] = {{"category", "ledger"}, {"error", "disk full"}};
  client->capture_error_event(record(logging::Level::Error, "korvane_lib::pty", "[ledger] reported error", fields));
  ASSERT_TRUE(client->flush(kFlushLimit));

  const auto events = payloads("event");
  ASSERT_EQ(events.size(), 3u);

  const json& frontend = events[0];
  EXPECT_FALSE(frontend.contains("message"));
  ASSERT_EQ(frontend["exception"]["values"].size(), 1u);
  const json& exception = frontend["exception"]["values"][0];
  EXPECT_EQ(exception["type"], "TypeError");
  EXPECT_EQ(exception["value"], "x is undefined");
  EXPECT_EQ(exception["mechanism"]["handled"], true);
  // The stack names a home folder: it stays on the machine.
  EXPECT_EQ(frontend["extra"], (json{{"component_stack", "in App"}}));
  // The report's own breadcrumb is already the last one in its event, so it has to be added to the
  // scope before the event is captured.
  EXPECT_EQ(frontend["breadcrumbs"]["values"].back()["category"], "frontend.error");
  EXPECT_EQ(frontend["breadcrumbs"]["values"].back()["message"], "TypeError: x is undefined");

  const json& blocker = events[1];
  EXPECT_EQ(blocker["message"]["formatted"], "[agent blocker] stuck\n\nsee the log");
  EXPECT_EQ(blocker["tags"],
            (json{{"source", "agent"}, {"task_id", "task-1"}, {"stage", "implementation"}, {"phase", "0"}}));

  // A logged category error: the category as a tag, the error as extra data;
  // the blocker's tags did not outlive its report.
  const json& logged = events[2];
  EXPECT_EQ(logged["message"]["formatted"], "[ledger] reported error");
  EXPECT_EQ(logged["logger"], "korvane_lib::pty");
  EXPECT_EQ(logged["tags"], (json{{"category", "ledger"}}));
  EXPECT_EQ(logged["extra"], (json{{"category", "ledger"}, {"error", "disk full"}}));
}

// Three captures before one flush must come out as a single request with a single item, whose
// item_count is 3. A flush therefore also sends a batch that is only partly filled.
TEST_F(CrashClientTest, LogRecordsTravelAsOneBatchOfTypedLogItems) {
  auto client = start(options());
  // One text, one integer and one boolean, because each attribute must carry the name of its type:
  // 3 becomes value 3 with type "integer", and the path is scrubbed like any other text.
  const logging::Field warn_fields[] = {{"path", "/srv/work/repo"}, {"count", 3}, {"ok", false}};
  client->capture_log_record(record(logging::Level::Info, "korvane_lib::project", "opened"));
  client->capture_log_record(record(logging::Level::Warn, "korvane_lib::sync", "slow /srv/work/repo", warn_fields));
  client->capture_log_record(record(logging::Level::Error, "korvane_lib::pty", "failed"));
  ASSERT_TRUE(client->flush(kFlushLimit));

  const auto all = envelopes();
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].items.size(), 1u);
  const auto& item = all[0].items[0];
  EXPECT_EQ(item.header["type"], "log");
  EXPECT_EQ(item.header["item_count"], 3);
  EXPECT_EQ(item.header["content_type"], "application/vnd.sentry.items.log+json");
  const json& items = item.payload["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["level"], "info");
  EXPECT_EQ(items[1]["level"], "warn");
  EXPECT_EQ(items[2]["level"], "error");
  EXPECT_EQ(items[1]["body"], "slow [scrubbed]");
  EXPECT_TRUE(items[0]["timestamp"].is_number());
  // Log items carry a trace id even though no transaction is bound here.
  EXPECT_TRUE(is_hex(items[0]["trace_id"].get<std::string>(), 32));
  const json& attributes = items[1]["attributes"];
  EXPECT_EQ(attributes["sentry.release"], (json{{"value", "korvane@1.3.0"}, {"type", "string"}}));
  EXPECT_EQ(attributes["sentry.environment"], (json{{"value", "production"}, {"type", "string"}}));
  EXPECT_EQ(attributes["logger.name"], (json{{"value", "korvane_lib::sync"}, {"type", "string"}}));
  EXPECT_EQ(attributes["path"], (json{{"value", "[scrubbed]"}, {"type", "string"}}));
  EXPECT_EQ(attributes["count"], (json{{"value", 3}, {"type", "integer"}}));
  EXPECT_EQ(attributes["ok"], (json{{"value", false}, {"type", "boolean"}}));

  // With structured logs off, records go nowhere.
  ClientOptions quiet = options();
  quiet.enable_logs = false;
  auto quiet_client = start(quiet);
  quiet_client->capture_log_record(record(logging::Level::Info, "korvane_lib::project", "opened"));
  ASSERT_TRUE(quiet_client->flush(kFlushLimit));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CrashClientTest, ABoundTransactionTracesEventsAndSendsItsSpans) {
  ClientOptions traced = options();
  // A rate of 1.0 takes chance out of sampling, so the transaction is certain to be sent.
  traced.traces_sample_rate = 1.0;
  auto client = start(traced);
  // A Transaction is given only a name and an operation, so the client it reports to has to be
  // made current before it is constructed.
  set_current_crash_report_client(client);

  Transaction startup("app.startup", "app.lifecycle");
  startup.bind_to_scope();
  // The first two numbers are the span's id and its parent's. Parent 0 means none, so span 7 is
  // expected directly under the transaction, and span 8, which names 7, under that one.
  client->start_span(logging::CrashSpan{7, 0, logging::Level::Info, "korvane_lib", "project.open", {}});
  client->start_span(logging::CrashSpan{8, 7, logging::Level::Info, "korvane_lib", "sync.start", {}});
  // The inner span ends first, and spans are listed in the order they end. That is why
  // "sync.start" is at index 0 below and its parent "project.open" at index 1.
  client->end_span(8);
  client->end_span(7);
  ASSERT_TRUE(client->capture_message("during start-up", EventLevel::warning));
  // Finishing also releases the scope. The message captured before this line shares the
  // transaction's trace and span ids, and the one after it has no trace context.
  startup.finish();
  // After the end, events carry no trace of it.
  ASSERT_TRUE(client->capture_message("after start-up", EventLevel::info));
  ASSERT_TRUE(client->flush(kFlushLimit));

  const auto events = payloads("event");
  const auto transactions = payloads("transaction");
  ASSERT_EQ(events.size(), 2u);
  ASSERT_EQ(transactions.size(), 1u);
  const json& transaction = transactions[0];
  EXPECT_EQ(transaction["type"], "transaction");
  EXPECT_EQ(transaction["transaction"], "app.startup");
  EXPECT_TRUE(transaction.contains("start_timestamp"));
  EXPECT_TRUE(transaction.contains("timestamp"));
  const json& trace = transaction["contexts"]["trace"];
  EXPECT_EQ(trace["op"], "app.lifecycle");
  EXPECT_EQ(trace["status"], "ok");
  EXPECT_TRUE(is_hex(trace["trace_id"].get<std::string>(), 32));
  EXPECT_TRUE(is_hex(trace["span_id"].get<std::string>(), 16));

  EXPECT_EQ(events[0]["level"], "warning");
  EXPECT_EQ(events[0]["contexts"]["trace"]["trace_id"], trace["trace_id"]);
  EXPECT_EQ(events[0]["contexts"]["trace"]["span_id"], trace["span_id"]);
  EXPECT_FALSE(events[1]["contexts"].contains("trace"));

  const json& spans = transaction["spans"];
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0]["op"], "sync.start");
  EXPECT_EQ(spans[1]["op"], "project.open");
  EXPECT_EQ(spans[1]["parent_span_id"], trace["span_id"]);
  EXPECT_EQ(spans[0]["parent_span_id"], spans[1]["span_id"]);
  EXPECT_EQ(spans[0]["trace_id"], trace["trace_id"]);

  // The envelope of the transaction names it in its header.
  for (const ReadEnvelope& envelope : envelopes()) {
    if (envelope.items[0].header["type"] == "transaction") {
      EXPECT_EQ(envelope.header["event_id"], transaction["event_id"]);
    }
  }

  // Unsampled transactions send nothing.
  ClientOptions untraced = options();
  untraced.traces_sample_rate = 0.0;
  auto quiet = start(untraced);
  // The unsampled client replaces the traced one as current, so the next transaction falls under
  // its rate of 0.0. The total then stays at the one transaction sent earlier.
  set_current_crash_report_client(quiet);
  Transaction skipped("repo.open", "project");
  skipped.finish();
  ASSERT_TRUE(quiet->flush(kFlushLimit));
  EXPECT_EQ(payloads("transaction").size(), 1u);
}

TEST_F(CrashClientTest, A429DropsEverythingDuringItsRetryAfterWindow) {
  server.script(testing::kEnvelopePath, {.status = 429, .headers = {{"Retry-After", "60"}}});
  auto client = start(options());
  ASSERT_TRUE(client->capture_message("first", EventLevel::error));
  // The limit is known only once the answer has been read. Without this flush the second capture
  // could be accepted before the client has seen the 429.
  ASSERT_TRUE(client->flush(kFlushLimit));
  ASSERT_EQ(server.requests().size(), 1u);

  // Within the window: dropped before the network.
  EXPECT_FALSE(client->capture_message("second", EventLevel::error));
  client->capture_log_record(record(logging::Level::Info, "korvane_lib", "a log"));
  ASSERT_TRUE(client->flush(kFlushLimit));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CrashClientTest, NamedRateLimitsHoldOnlyTheirCategories) {
  // The limit arrives with a successful answer, so the header has to be read on a 200 too. Its
  // parts are 60 seconds, the category "transaction" and the scope "key"; events are not named and
  // keep flowing.
  server.script(testing::kEnvelopePath, {.status = 200, .headers = {{"X-Sentry-Rate-Limits", "60:transaction:key"}}});
  ClientOptions traced = options();
  traced.traces_sample_rate = 1.0;
  auto client = start(traced);
  set_current_crash_report_client(client);
  ASSERT_TRUE(client->capture_message("first", EventLevel::error));
  ASSERT_TRUE(client->flush(kFlushLimit));

  // With every transaction sampled, only the rate limit can explain why this one does not arrive.
  Transaction limited("repo.open", "project");
  limited.finish();
  ASSERT_TRUE(client->capture_message("second", EventLevel::error));
  ASSERT_TRUE(client->flush(kFlushLimit));

  EXPECT_EQ(payloads("event").size(), 2u);
  EXPECT_TRUE(payloads("transaction").empty());
}

TEST_F(CrashClientTest, AnyOtherFailureLosesOnlyThatEnvelope) {
  // A 500 sets no waiting period and causes no resend: two captures must give exactly two events,
  // where a retry of the first would give three.
  server.script(testing::kEnvelopePath, {.status = 500});
  auto client = start(options());
  ASSERT_TRUE(client->capture_message("first", EventLevel::error));
  ASSERT_TRUE(client->flush(kFlushLimit));
  ASSERT_TRUE(client->capture_message("second", EventLevel::error));
  ASSERT_TRUE(client->flush(kFlushLimit));
  EXPECT_EQ(payloads("event").size(), 2u);

  // No service at all: the capture returns, the flush ends.
  ClientOptions unreachable = options();
  {
    StandinHttpServer gone;
    unreachable.dsn = testing::dsn_of(gone);
  }
  auto lonely = start(unreachable);
  EXPECT_TRUE(lonely->capture_message("nobody listens", EventLevel::error));
  // A true result means that no work is left waiting, not that anything was delivered.
  EXPECT_TRUE(lonely->flush(kFlushLimit));
}

TEST_F(CrashClientTest, TheGuardReturnsWhileTheServiceHangs) {
  server.script(testing::kEnvelopePath, {.kind = StandinAnswer::Kind::hang});
  {
    auto client = start(options());
    ErrorReportingGuard guard(options(), client);
    ASSERT_TRUE(guard.has_client());
    ASSERT_TRUE(client->capture_message("into the void", EventLevel::error));
    // Waits until the request has reached the hanging service, so that the guard's shutdown meets
    // a send in progress and not an idle client.
    ASSERT_TRUE(support::eventually([&] { return server.requests().size() == 1; }));
    // Gives up the test's own reference, which would otherwise keep the client alive after the
    // guard has ended.
    client.reset();
  }  // The guard flushes for at most its shutdown time-out, then stops the client.
  EXPECT_EQ(server.requests().size(), 1u);
  // The hanging connection closes with the stand-in at the end of the test.
}

TEST_F(CrashClientTest, WithoutAUsableDsnNothingIsSent) {
  const std::string without_key = server.base_url() + "/4509876543210123";
  for (const std::string& dsn : {std::string(), std::string("not a dsn"), without_key}) {
    SCOPED_TRACE("DSN \"" + dsn + "\"");
    // "this->" is required: the new variable's name is already in scope in its own initializer and
    // hides the fixture's method.
    ClientOptions options = this->options();
    options.dsn = dsn;
    {
      // A guard comes back even without a client. Everything called while it lives, from reports
      // and logs to transactions and the flush, has to cope with that, and the two reporting
      // functions say so by returning false.
      ErrorReportingGuard guard = init_error_reporting(options);
      EXPECT_FALSE(guard.has_client());
      EXPECT_EQ(current_crash_report_client(), nullptr);
      EXPECT_EQ(logging::installed_crash_reporter_client(), nullptr);
      EXPECT_FALSE(report_frontend_error("TypeError", "x is undefined", std::nullopt, std::nullopt));
      EXPECT_FALSE(report_blocker_to_crash_reporter("task-1", "implementation", 1, "stuck", std::nullopt));
      logging::log_info("korvane_lib::project", "open_project: repo", {{"category", "project"}});
      set_crash_reporter_user(CrashUser{"github:ann", std::nullopt, std::nullopt});
      Transaction transaction("app.startup", "app.lifecycle");
      transaction.bind_to_scope();
      transaction.finish();
      logging::log_error("korvane_lib::test", "[ledger] reported error", {{"category", "ledger"}});
      guard.flush(100ms);
    }
  }
  // Nothing runs that could still send: a short pause only lets a stray request arrive.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CrashClientTest, StartUpInstallsTheClientWithTheAnonymousUserWhenNoIdentityIsCached) {
  support::TempFolder home;
  // Set before start-up, so that an identity kept under the real home folder of whoever runs the
  // tests cannot become the user. The variable is restored before the temporary folder is removed.
  support::ScopedEnv home_variable("HOME", home.path().string());
  ClientOptions options = this->options();
  options.crash_folder = home.path() / "crashes";
  {
    ErrorReportingGuard guard = init_error_reporting(options);
    ASSERT_TRUE(guard.has_client());
    EXPECT_NE(current_crash_report_client(), nullptr);
    EXPECT_NE(logging::installed_crash_reporter_client(), nullptr);
    // Through the logging pipeline: an error event becomes a report.
    logging::log_error("korvane_lib::pty", "[ledger] reported error", {{"category", "ledger"}, {"error", "full"}});
    guard.flush(kFlushLimit);
    const auto events = payloads("event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["message"]["formatted"], "[ledger] reported error");
    // Compares the whole object, so a name or e-mail beside the anonymous id would fail too.
    EXPECT_EQ(events[0]["user"], (json{{"id", anonymous_machine_id()}}));

    // Identity resolution replaces the user for what follows.
    set_crash_reporter_user(CrashUser{"git-config:ann@example.com", "Ann", "ann@example.com"});
    logging::log_error("korvane_lib::pty", "[ledger] reported error", {{"category", "ledger"}});
    guard.flush(kFlushLimit);
    ASSERT_EQ(payloads("event").size(), 2u);
    EXPECT_EQ(payloads("event")[1]["user"],
              (json{{"id", "git-config:ann@example.com"}, {"username", "Ann"}, {"email", "ann@example.com"}}));
  }
  // The guard's end must clear both registrations by itself; TearDown has not run yet at this
  // point.
  EXPECT_EQ(current_crash_report_client(), nullptr);
  EXPECT_EQ(logging::installed_crash_reporter_client(), nullptr);
}

}  // namespace
}  // namespace korvane::crash_reporting
