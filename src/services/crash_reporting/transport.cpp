// The transport thread, its queue and the answers of the service.
#include "services/crash_reporting/transport.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "services/crash_reporting/rate_limits.h"
#include "platform/https_client/https_post.h"

namespace korvane::crash_reporting {

struct Transport::Shared {
  TransportSettings settings;
  IdleHook idle_hook;

  std::mutex mutex;
  std::condition_variable wake;  // something queued, or stopping
  std::condition_variable idle;  // the queue ran empty with nothing in flight
  std::deque<QueuedEnvelope> queue;
  bool in_flight = false;
  bool stopping = false;
  RateLimits limits;
};

namespace {

using Shared = Transport::Shared;

void post(Shared& shared, const QueuedEnvelope& queued) {
  {
    std::lock_guard lock(shared.mutex);
    if (shared.limits.is_limited(queued.category, RateLimits::Clock::now())) return;
  }
  std::optional<Envelope> envelope;
  try {
    envelope = queued.make();
  } catch (const std::exception&) {
    // A report that cannot be built is dropped; the program goes on.
    return;
  }
  if (!envelope) return;
  const TransportSettings& settings = shared.settings;
  const std::string body = write_envelope(*envelope, settings.dsn, std::chrono::system_clock::now(), settings.origin);
  const std::string client = settings.origin.sdk_name + "/" + settings.origin.sdk_version;
  const https_client::Headers headers{{"Content-Type", "application/x-sentry-envelope"},
                                      {"X-Sentry-Auth", sentry_auth_header(settings)},
                                      {"User-Agent", client}};
  https_client::PostLimits limits;
  limits.connect_timeout = settings.connect_timeout;
  limits.total_timeout = settings.request_timeout;
  limits.max_body = 64 * 1024;
  const auto answer = https_client::https_post(settings.envelope_url, headers, body, limits);
  // No answer, or any answer but 2xx: the envelope is lost, as undeliverable
  // reports are. Only the limits an answer names are kept.
  if (!answer) return;
  std::lock_guard lock(shared.mutex);
  shared.limits.update(answer->status, answer->headers, RateLimits::Clock::now());
}

void run(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  while (true) {
    shared->wake.wait_for(lock, shared->settings.idle_period,
                          [&] { return shared->stopping || !shared->queue.empty(); });
    if (shared->queue.empty()) {
      if (shared->stopping) break;
      if (shared->idle_hook) {
        // Counted as in flight, so a flush meanwhile waits for what the hook makes.
        shared->in_flight = true;
        lock.unlock();
        std::optional<QueuedEnvelope> made = shared->idle_hook();
        lock.lock();
        shared->in_flight = false;
        if (made && !shared->stopping) shared->queue.push_back(std::move(*made));
        if (shared->queue.empty()) shared->idle.notify_all();
      }
      continue;
    }
    QueuedEnvelope queued = std::move(shared->queue.front());
    shared->queue.pop_front();
    shared->in_flight = true;
    lock.unlock();
    post(*shared, queued);
    lock.lock();
    shared->in_flight = false;
    if (shared->queue.empty()) shared->idle.notify_all();
  }
  shared->idle.notify_all();
}

}  // namespace

std::string sentry_auth_header(const TransportSettings& settings) {
  return "Sentry sentry_version=7, sentry_client=" + settings.origin.sdk_name + "/" + settings.origin.sdk_version +
         ", sentry_key=" + settings.public_key;
}

Transport::Transport(TransportSettings settings, IdleHook idle_hook) : shared_(std::make_shared<Shared>()) {
  shared_->settings = std::move(settings);
  shared_->idle_hook = std::move(idle_hook);
  // The thread owns a share of the state, so it may outlive this object
  // while a last request runs out its time-out.
  worker_ = std::thread([shared = shared_] { run(shared); });
}

Transport::~Transport() { shutdown(std::chrono::milliseconds(0)); }

bool Transport::send(QueuedEnvelope envelope) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopping || shared_->queue.size() >= shared_->settings.queue_capacity) return false;
  if (shared_->limits.is_limited(envelope.category, RateLimits::Clock::now())) return false;
  shared_->queue.push_back(std::move(envelope));
  shared_->wake.notify_one();
  return true;
}

bool Transport::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  return shared_->idle.wait_for(lock, limit, [&] { return shared_->queue.empty() && !shared_->in_flight; });
}

void Transport::shutdown(std::chrono::milliseconds limit) {
  if (!worker_.joinable()) return;
  (void)flush(limit);
  bool busy = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->queue.clear();
    busy = shared_->in_flight;
    shared_->wake.notify_all();
  }
  if (busy) {
    worker_.detach();
  } else {
    worker_.join();
  }
}

}  // namespace korvane::crash_reporting
