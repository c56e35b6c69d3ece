// The crash-report transport: one background thread that builds and posts
// envelopes from a bounded queue, honours the service's rate limits and drops
// what cannot be delivered. No caller waits for the network, except a flush,
// which waits at most the time it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "services/crash_reporting/envelope.h"

namespace korvane::crash_reporting {

struct TransportSettings {
  std::string envelope_url;
  std::string dsn;         // as written into every envelope header
  std::string public_key;  // the sentry_key of the auth header
  PayloadOrigin origin;
  std::chrono::milliseconds connect_timeout{5'000};
  // The whole request: connecting, sending and reading the answer.
  std::chrono::milliseconds request_timeout{15'000};
  // Envelopes waiting to be sent; what comes while it is full is dropped.
  std::size_t queue_capacity = 64;
  // How often the idle hook runs while nothing is waiting.
  std::chrono::milliseconds idle_period{5'000};
};

// "Sentry sentry_version=7, sentry_client=<sdk>/<version>, sentry_key=<key>"
std::string sentry_auth_header(const TransportSettings& settings);

// Makes an envelope on the transport thread (where symbolising and the
// before-send hook run); none drops it.
using EnvelopeMaker = std::function<std::optional<Envelope>()>;

struct QueuedEnvelope {
  std::string category;  // its rate-limit category
  EnvelopeMaker make;
};

// Runs on the transport thread while nothing is waiting; what it gives is queued.
using IdleHook = std::function<std::optional<QueuedEnvelope>()>;

class Transport {
 public:
  // `idle_hook` runs on the transport thread every idle period while the
  // queue is empty (the client seals its batch of log records there).
  explicit Transport(TransportSettings settings, IdleHook idle_hook = {});
  // Shuts down without waiting.
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Queues an envelope of `category` (a rate-limit category). False when it
  // was dropped: the queue is full, the category is rate-limited, or the
  // transport is shut down.
  bool send(QueuedEnvelope envelope);

  // Waits at most `limit` until nothing is queued or in flight; true when so.
  bool flush(std::chrono::milliseconds limit);

  // Flushes for at most `limit`, drops what is left and ends the thread. A
  // request still in flight then is left to finish (or time out) on its own;
  // the call does not wait for it.
  void shutdown(std::chrono::milliseconds limit);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace korvane::crash_reporting
