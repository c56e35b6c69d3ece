// PendingRequests<T>: answers awaited by a waiting tool call, each parked as
// the sending end of a one-shot channel under its request id until the
// answering command resolves it, the caller withdraws it, a new registration
// with the same id replaces it, or the state shuts down and closes them all.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/result.h"
#include "store/state/guarded.h"
#include "store/state/oneshot.h"

namespace korvane::state {

// The texts that differ between the request maps.
struct RequestTexts {
  std::string_view lock_message;           // followed by the poisoning text
  std::string_view no_entry_message;       // followed by the request id
  std::string_view receiver_gone_message;  // the whole error
};

inline constexpr std::string_view kPendingRequestsClosed =
    "The application is shutting down: no answer can come any more";

template <typename T>
using RequestEntries = std::unordered_map<std::string, oneshot::Sender<T>>;

template <typename T>
class PendingRequests : public Guarded<RequestEntries<T>> {
 public:
  explicit PendingRequests(RequestTexts texts) : texts_(texts) {}

  // Parks a new sender under `request_id`; a sender already there is
  // destroyed unsent, which closes its waiter's channel. Refused once closed.
  Result<oneshot::Receiver<T>> register_request(std::string request_id) {
    auto [sender, receiver] = oneshot::channel<T>();
    auto entries = this->lock();
    if (entries.poisoned()) return fail(poisoned_lock_error(texts_.lock_message));
    if (closed_) return fail(std::string(kPendingRequestsClosed));
    entries->insert_or_assign(std::move(request_id), std::move(sender));
    return std::move(receiver);
  }

  // Removes the entry and sends `value` through it, still under the map's
  // lock (a send never blocks). On any failure the value is destroyed.
  Result<void> resolve(std::string_view request_id, T value) {
    auto entries = this->lock();
    if (entries.poisoned()) return fail(poisoned_lock_error(texts_.lock_message));
    auto found = entries->find(std::string(request_id));
    if (found == entries->end()) {
      std::string error(texts_.no_entry_message);
      error += request_id;
      return fail(std::move(error));
    }
    auto sender = std::move(found->second);
    entries->erase(found);
    if (!std::move(sender).send(std::move(value))) return fail(std::string(texts_.receiver_gone_message));
    return {};
  }

  // Drops the entry unsent, so its waiter sees the channel closed. A
  // poisoned map is left alone and nothing is reported.
  void withdraw(std::string_view request_id) {
    auto entries = this->lock();
    if (entries.poisoned()) return;
    entries->erase(std::string(request_id));
  }

  // Drops every entry unsent, so each waiter sees its channel closed (its
  // ordinary "cancelled" answer), and refuses later registrations. A parked
  // sender holds its wait and through it the call's record, which holds the
  // state: without this a wait pending at shutdown keeps the state alive. The
  // senders go after the lock, as each close runs its waiter's callback. A
  // poisoned map is left alone.
  void close() {
    RequestEntries<T> closing;
    {
      auto entries = this->lock();
      if (entries.poisoned()) return;
      closed_ = true;
      closing.swap(*entries);
    }
  }

 private:
  RequestTexts texts_;
  bool closed_ = false;  // under the map's lock
};

}  // namespace korvane::state
