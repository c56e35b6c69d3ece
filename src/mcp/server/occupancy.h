// Occupancy: a count of places in use under a fixed capacity, taken without
// waiting (a client beyond the cap is refused at once, not queued) and given
// back when the ticket that holds one goes.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace korvane::mcp {

class Occupancy : public std::enable_shared_from_this<Occupancy> {
 public:
  explicit Occupancy(std::size_t capacity) : capacity_(capacity) {}
  static std::shared_ptr<Occupancy> create(std::size_t capacity) { return std::make_shared<Occupancy>(capacity); }

  class Ticket {
   public:
    explicit Ticket(std::shared_ptr<Occupancy> owner) : owner_(std::move(owner)) {}
    Ticket(Ticket&& other) noexcept = default;
    Ticket& operator=(Ticket&& other) noexcept {
      if (this != &other) {
        give_back();
        owner_ = std::move(other.owner_);
      }
      return *this;
    }
    ~Ticket() { give_back(); }

   private:
    void give_back() {
      if (auto owner = std::exchange(owner_, nullptr)) owner->in_use_.fetch_sub(1);
    }
    std::shared_ptr<Occupancy> owner_;
  };

  // None when every place is taken.
  std::optional<Ticket> try_take() {
    std::size_t now = in_use_.load();
    do {
      if (now >= capacity_) return std::nullopt;
    } while (!in_use_.compare_exchange_weak(now, now + 1));
    return Ticket(shared_from_this());
  }

  // A place beyond the cap, for a newcomer that another connection is making
  // room for as it closes; none once the cap is overrun by a quarter, so
  // closings that lag behind cannot run the count away.
  std::optional<Ticket> take_in_place_of_closing() {
    const std::size_t most = capacity_ + capacity_ / 4 + 1;
    std::size_t now = in_use_.load();
    do {
      if (now >= most) return std::nullopt;
    } while (!in_use_.compare_exchange_weak(now, now + 1));
    return Ticket(shared_from_this());
  }

  std::size_t in_use() const { return in_use_.load(); }
  std::size_t capacity() const { return capacity_; }

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> in_use_{0};
};

}  // namespace korvane::mcp
