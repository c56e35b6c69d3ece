// The crash-report client: scope, capture, log batches and transactions over
// the transport.
#include "services/crash_reporting/crash_report_client.h"

#include <algorithm>
#include <cstring>

#include "base/ids.h"
#include "base/random_bytes.h"
#include "base/read_text_file.h"
#include "services/crash_reporting/anonymous_machine_id.h"
#include "services/crash_reporting/crash_handlers.h"
#include "services/crash_reporting/dsn.h"
#include "services/crash_reporting/pending_crash.h"
#include "services/crash_reporting/record_event.h"
#include "services/crash_reporting/scrub_event_paths.h"
#include "services/crash_reporting/stack_capture.h"
#include "services/crash_reporting/transport.h"
#include "platform/loaded_modules.h"
#include "platform/os_release.h"

namespace korvane::crash_reporting {

// The batch has its own mutex and is held through a shared pointer, so the transport's idle hook
// can refer to it weakly without touching the client.
struct CrashReportClient::LogBatch {
  std::mutex mutex;
  std::vector<nlohmann::json> items;
};

namespace {

using nlohmann::json;
using SystemClock = std::chrono::system_clock;

// Spans a transaction keeps; a long run's later ones are dropped.
constexpr std::size_t kMostSpans = 1000;
// A crash record is a few kilobytes; anything far larger is not one.
constexpr std::uint64_t kLargestCrashRecord = 1024 * 1024;

// A UUID's 36 characters lose their four hyphens, which leaves the 32 digits an event id needs.
std::string new_event_id() {
  std::string id = new_uuid_v4();
  std::erase(id, '-');
  return id;
}

// Uniform in [0, 1).
double random_unit() {
  // The top 53 of the 64 bits are kept, as many as a double holds exactly. The largest result is
  // (2^53 - 1) / 2^53, so 1.0 is never reached and nothing is rounded up to it.
  std::uint64_t bits = 0;
  fill_random_bytes(&bits, sizeof bits);
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// A rate of 1 or more accepts without drawing a random number, and 0 or less refuses the same way.
// At 0.1 about one call in ten passes.
bool sampled(double rate) { return rate >= 1.0 || (rate > 0.0 && random_unit() < rate); }

// An event that brings a stack of its own, in whichever of the three places, does not get the
// reporter's stack added by queue_event.
bool has_stack_trace(const CrashEvent& event) {
  if (event.stacktrace) return true;
  const bool in_exception =
      std::ranges::any_of(event.exceptions, [](const ExceptionInfo& e) { return e.stacktrace.has_value(); });
  const bool in_thread =
      std::ranges::any_of(event.threads, [](const ThreadInfo& t) { return t.stacktrace.has_value(); });
  return in_exception || in_thread;
}

// Empties the batch by a swap under its lock, so logging threads wait only for the swap and not
// for the JSON text. An empty batch gives none, which lets callers seal at any time.
std::optional<QueuedEnvelope> log_envelope(CrashReportClient::LogBatch& batch) {
  std::vector<json> items;
  {
    std::lock_guard lock(batch.mutex);
    items.swap(batch.items);
  }
  if (items.empty()) return std::nullopt;
  const std::size_t count = items.size();
  // The count was taken beforehand because the items are moved into the maker. The payload text is
  // built only when the maker is called.
  EnvelopeMaker make = [items = std::move(items), count]() -> std::optional<Envelope> {
    EnvelopeItem item;
    item.type = "log";
    item.payload = payload_text(json{{"items", items}});
    item.header_extra =
        nlohmann::ordered_json{{"item_count", count}, {"content_type", "application/vnd.sentry.items.log+json"}};
    return Envelope{std::nullopt, {std::move(item)}};
  };
  return QueuedEnvelope{"log_item", std::move(make)};
}

json span_json(const FinishedSpan& span, const std::string& trace_id) {
  json out{{"span_id", span.span_id},
           {"parent_span_id", span.parent_span_id},
           {"trace_id", trace_id},
           {"op", span.operation},
           {"description", span.operation},
           {"start_timestamp", protocol_timestamp(span.start)},
           {"timestamp", protocol_timestamp(span.end)},
           {"status", "ok"}};
  if (!span.data.empty()) out["data"] = span.data;
  return out;
}

json os_context() {
  json os{{"name", "Linux"}};
  if (auto release = platform::os_release()) os["version"] = *release;
  return os;
}

}  // namespace

// A DSN that does not parse gives a null client, so callers must check the result.
std::shared_ptr<CrashReportClient> CrashReportClient::start(ClientOptions options) {
  const auto dsn = parse_dsn(options.dsn);
  if (!dsn) return nullptr;
  // Worked out before the options are moved into the client; afterwards the local copy can no
  // longer be relied on.
  const bool handlers = options.default_integrations && options.install_crash_handlers && options.crash_folder;
  auto client = std::make_shared<CrashReportClient>(std::move(options), *dsn);
  // A folder that cannot be used leaves crashes unrecorded; the rest works.
  if (handlers) (void)install_crash_handlers(*client->options().crash_folder);
  return client;
}

CrashReportClient::CrashReportClient(ClientOptions options, const Dsn& dsn)
    : options_(std::move(options)), logs_(std::make_shared<LogBatch>()) {
  origin_ = PayloadOrigin{options_.release, options_.environment, std::string(kCrashClientName),
                          std::string(kCrashClientVersion)};
  os_context_ = os_context();
  device_context_ = json{{"arch", kMachineIdArch}};
  propagation_trace_id_ = random_hex(16);

  TransportSettings settings;
  settings.envelope_url = dsn.envelope_url();
  settings.dsn = dsn.text;
  settings.public_key = dsn.public_key;
  settings.origin = origin_;
  settings.connect_timeout = options_.connect_timeout;
  settings.request_timeout = options_.request_timeout;
  // The thread only looks at the batch while the client lives.
  IdleHook seal_logs = [weak = std::weak_ptr<LogBatch>(logs_)]() -> std::optional<QueuedEnvelope> {
    // Locking the weak pointer keeps the batch alive for this one call. Once the client has
    // released it, the hook finds nothing to seal.
    if (auto batch = weak.lock()) return log_envelope(*batch);
    return std::nullopt;
  };
  // Created last, since the transport may call the hook as soon as it exists and the batch must be
  // ready by then.
  transport_ = std::make_unique<Transport>(std::move(settings), std::move(seal_logs));
}

// Closes without waiting, which does nothing if the owner has already called close with a longer
// limit.
CrashReportClient::~CrashReportClient() { close(std::chrono::milliseconds(0)); }

void CrashReportClient::set_user(std::optional<CrashUser> user) {
  std::lock_guard lock(mutex_);
  user_ = std::move(user);
}

// The trail keeps the newest crumbs: with a limit of 20, the 21st pushes out the first. A limit of
// zero or below keeps none.
void CrashReportClient::add_breadcrumb(Breadcrumb crumb) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  breadcrumbs_.push_back(std::move(crumb));
  const std::size_t kept = static_cast<std::size_t>(std::max(options_.max_breadcrumbs, 0));
  while (breadcrumbs_.size() > kept) breadcrumbs_.pop_front();
}

// Calls queue_event directly because the stack capture there skips a fixed two frames; another
// call in between would show up at the top of the reported stack.
std::optional<std::string> CrashReportClient::capture_event(CrashEvent event) {
  return queue_event(std::move(event), true);
}

std::optional<std::string> CrashReportClient::capture_message(std::string message, EventLevel level) {
  CrashEvent event;
  event.message = std::move(message);
  event.level = level;
  return queue_event(std::move(event), true);
}

// The shared path for events of this run and crashes of an earlier one. It gives none when the
// event is sampled out, the client is closed or the transport does not take it; otherwise it
// returns the event's id.
std::optional<std::string> CrashReportClient::queue_event(CrashEvent event, bool from_this_process) {
  if (!sampled(options_.sample_rate)) return std::nullopt;
  // Id and time are settled now rather than in the maker, so the time is that of the capture and
  // the id can be returned to the caller.
  if (event.event_id.empty()) event.event_id = new_event_id();
  if (!event.timestamp) event.timestamp = SystemClock::now();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::nullopt;
    if (!event.user) event.user = user_;
    // An earlier run's crash carries nothing of this run's trail or trace.
    if (from_this_process) {
      // The trail goes in front of the crumbs the event already carries, so its own come last.
      event.breadcrumbs.insert(event.breadcrumbs.begin(), breadcrumbs_.begin(), breadcrumbs_.end());
      if (bound_ && !event.contexts.contains("trace"))
        event.contexts["trace"] = json{{"trace_id", bound_->trace_id}, {"span_id", bound_->span_id}};
    }
  }
  if (options_.default_integrations) {
    // try_emplace leaves a context the event already has untouched, so these values only fill
    // gaps.
    event.contexts.try_emplace("os", os_context_);
    event.contexts.try_emplace("device", device_context_);
  }
  // Only raw addresses are taken on the reporting thread, where the stack still exists. Turning
  // them into names waits for the maker.
  FrameAddresses addresses;
  // Skips this function and capture_event: the stack starts at the reporter.
  if (from_this_process && options_.attach_stacktrace && !has_stack_trace(event))
    addresses = capture_stack_addresses(2);

  // Copied first, as the event is moved into the maker on the next line.
  const std::string id = event.event_id;
  // The maker owns copies of all it needs and never refers to the client, so it does not depend on
  // the client's lifetime. It moves the event out when a hook is set, so it is meant to run once.
  EnvelopeMaker make = [event = std::move(event), addresses = std::move(addresses), hook = options_.before_send,
                        origin = origin_,
                        symbolize = options_.default_integrations]() mutable -> std::optional<Envelope> {
    if (!addresses.empty()) {
      ThreadInfo thread;
      thread.current = true;
      thread.stacktrace = symbolize ? symbolize_stack(addresses) : address_only_stack(addresses);
      event.threads.push_back(std::move(thread));
      for (DebugImage& image : debug_images_for(addresses, platform::loaded_modules()))
        event.debug_images.push_back(std::move(image));
    }
    // The hook runs after the stack and the images are added, so that it sees everything that
    // would be sent.
    if (hook) event = hook(std::move(event));
    // Never sent, whatever a hook left.
    event.server_name.reset();
    Envelope envelope;
    envelope.event_id = event.event_id;
    envelope.items.push_back(EnvelopeItem{"event", payload_text(event_payload(event, origin))});
    return envelope;
  };
  if (!transport_->send(QueuedEnvelope{"error", std::move(make)})) return std::nullopt;
  return id;
}

// Queues the records earlier runs left in the crash folder and returns how many were queued. A
// file that cannot be read or parsed is removed as well, but not counted.
std::size_t CrashReportClient::send_pending_crashes() {
  if (!options_.crash_folder) return 0;
  std::size_t queued = 0;
  for (const std::filesystem::path& file : pending_crash_files(*options_.crash_folder)) {
    const auto text = read_file_bytes(file, FileReadRules{kLargestCrashRecord, FileLinks::refused});
    // Removed first: a record that cannot be sent is not sent again and again.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (!text) continue;
    const auto crash = parse_pending_crash(*text);
    // Passing false keeps this run's breadcrumbs, trace and stack out of the earlier crash.
    if (crash && queue_event(fatal_event_of(*crash), false)) ++queued;
  }
  return queued;
}

// The sampling choice is made once, here, and start_span and finish_transaction follow it.
// marked_sampled forces a yes whatever the rate. The transaction collects spans only after
// bind_transaction.
std::shared_ptr<TransactionRecord> CrashReportClient::start_transaction(std::string name, std::string operation,
                                                                        bool marked_sampled) {
  auto transaction = std::make_shared<TransactionRecord>();
  transaction->name = std::move(name);
  transaction->operation = std::move(operation);
  transaction->trace_id = random_hex(16);
  transaction->span_id = random_hex(8);
  transaction->start = SystemClock::now();
  transaction->sampled = marked_sampled || sampled(options_.traces_sample_rate);
  return transaction;
}

// One transaction is bound at a time, and a null pointer unbinds. Spans opened under the one
// replaced are discarded if they end while it is not bound.
void CrashReportClient::bind_transaction(const std::shared_ptr<TransactionRecord>& transaction) {
  std::lock_guard lock(mutex_);
  bound_ = transaction;
}

void CrashReportClient::finish_transaction(const std::shared_ptr<TransactionRecord>& transaction) {
  if (!transaction) return;
  std::vector<FinishedSpan> spans;
  std::optional<CrashUser> user;
  {
    std::lock_guard lock(mutex_);
    // Unbinds only if this transaction is still the bound one, so finishing an older one leaves a
    // newer one in place.
    if (bound_ == transaction) bound_.reset();
    // Spans still open are dropped, not sent half finished. Their entries also share ownership of
    // the transaction and would keep it alive.
    std::erase_if(open_spans_, [&](const auto& entry) { return entry.second.transaction == transaction; });
    // The spans are taken under the lock because end_span appends to the same list under it.
    spans = std::move(transaction->spans);
    transaction->spans.clear();
    user = user_;
    // Checked after the clean-up above, so an unsampled transaction or a closed client still
    // leaves no binding or open spans behind.
    if (closed_ || !transaction->sampled) return;
  }
  json span_list = json::array();
  for (const FinishedSpan& span : spans) span_list.push_back(span_json(span, transaction->trace_id));
  json contexts{{"trace",
                 {{"trace_id", transaction->trace_id},
                  {"span_id", transaction->span_id},
                  {"op", transaction->operation},
                  {"status", "ok"}}}};
  if (options_.default_integrations) {
    contexts["os"] = os_context_;
    contexts["device"] = device_context_;
  }
  const std::string id = new_event_id();
  json payload{{"type", "transaction"},
               {"event_id", id},
               {"transaction", transaction->name},
               {"transaction_info", {{"source", "custom"}}},
               {"start_timestamp", protocol_timestamp(transaction->start)},
               {"timestamp", protocol_timestamp(SystemClock::now())},
               {"platform", "native"},
               {"release", origin_.release},
               {"environment", origin_.environment},
               {"sdk", sdk_info(origin_)},
               {"contexts", contexts},
               {"spans", span_list}};
  if (user) payload["user"] = user_json(*user);
  // Span names and fields come from log spans, which may name local paths.
  scrub_json_paths(payload["spans"]);
  // The before-send hook runs only on events built by queue_event, so a transaction has to be
  // scrubbed here.
  scrub_json_paths(payload["transaction"]);
  EnvelopeMaker make = [payload = std::move(payload), id]() -> std::optional<Envelope> {
    return Envelope{id, {EnvelopeItem{"transaction", payload_text(payload)}}};
  };
  (void)transport_->send(QueuedEnvelope{"transaction", std::move(make)});
}

// Log items share the bound transaction's trace id. With none bound they all carry the one id
// drawn when the client was created, so they still belong together.
std::string CrashReportClient::current_trace_id() {
  std::lock_guard lock(mutex_);
  return bound_ ? bound_->trace_id : propagation_trace_id_;
}

// The batch is already emptied at this point, so items the transport does not accept are lost and
// not retried.
void CrashReportClient::send_log_batch() {
  if (auto envelope = log_envelope(*logs_)) (void)transport_->send(std::move(*envelope));
}

// Logs are sealed first, otherwise those still in the batch would not be covered by the wait.
bool CrashReportClient::flush(std::chrono::milliseconds limit) {
  send_log_batch();
  return transport_->flush(limit);
}

void CrashReportClient::close(std::chrono::milliseconds limit) {
  {
    // The flag is set under the lock so that only the first caller goes on. The lock is released
    // before the shutdown, which may take up to the limit and would otherwise hold up reporting
    // threads.
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
  }
  // Comes before the shutdown so that the last log items can still be queued.
  send_log_batch();
  transport_->shutdown(limit);
}

void CrashReportClient::add_breadcrumb(const logging::CrashLogRecord& record) {
  add_breadcrumb(breadcrumb_of(record, SystemClock::now()));
}

// Goes through queue_event, so logged errors are subject to the sample rate like other events.
void CrashReportClient::capture_error_event(const logging::CrashLogRecord& record) {
  (void)queue_event(error_event_of(record), true);
}

void CrashReportClient::capture_log_record(const logging::CrashLogRecord& record) {
  if (!options_.enable_logs) return;
  // Built before the batch is locked: current_trace_id takes the client's mutex, and this way the
  // two locks are never held together.
  json item = log_item_of(record, SystemClock::now(), current_trace_id(), origin_);
  bool full = false;
  {
    std::lock_guard lock(logs_->mutex);
    logs_->items.push_back(std::move(item));
    // The size is read under the lock but the batch is sent after its release, because
    // log_envelope locks the same non-recursive mutex. If two threads both see a full batch, the
    // later one sends whatever has gathered since, or nothing.
    full = logs_->items.size() >= kLogBatchSize;
  }
  if (full) send_log_batch();
}

// Records a span only under a bound, sampled transaction; otherwise no entry is made and the
// matching end_span finds nothing.
void CrashReportClient::start_span(const logging::CrashSpan& span) {
  std::lock_guard lock(mutex_);
  if (!bound_ || !bound_->sampled || closed_) return;
  OpenSpan open{bound_, {}};
  open.span.span_id = random_hex(8);
  // A span whose parent is open hangs under that parent. A parent id of 0, or one not in the map,
  // puts it directly under the transaction's own span.
  const auto parent = open_spans_.find(span.parent_id);
  open.span.parent_span_id =
      span.parent_id != 0 && parent != open_spans_.end() ? parent->second.span.span_id : bound_->span_id;
  open.span.operation = std::string(span.name);
  open.span.start = SystemClock::now();
  for (const logging::OwnedField& field : span.fields) open.span.data[field.name] = field_json(field.view().value);
  open_spans_[span.id] = std::move(open);
}

void CrashReportClient::end_span(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = open_spans_.find(id);
  if (found == open_spans_.end()) return;
  // Moved out before the erase, which destroys the map entry.
  OpenSpan open = std::move(found->second);
  open_spans_.erase(found);
  // A span is kept only if its transaction is still bound and holds fewer than 1000 spans. Spans
  // count when they end, so a long outer span that ends after the limit is reached is dropped.
  if (open.transaction != bound_ || open.transaction->spans.size() >= kMostSpans) return;
  open.span.end = SystemClock::now();
  open.transaction->spans.push_back(std::move(open.span));
}

namespace {

std::mutex g_current_mutex;
std::shared_ptr<CrashReportClient> g_current;

}  // namespace

// Returns a shared pointer by value, so the caller's client stays alive even if another thread
// replaces the current one meanwhile. Null when none is set.
std::shared_ptr<CrashReportClient> current_crash_report_client() {
  std::lock_guard lock(g_current_mutex);
  return g_current;
}

// A null pointer clears the current client. The old one lives on until its last holder lets go,
// and its destructor then closes it.
void set_current_crash_report_client(std::shared_ptr<CrashReportClient> client) {
  std::lock_guard lock(g_current_mutex);
  g_current = std::move(client);
}

}  // namespace korvane::crash_reporting
