// A step a test puts into a background job for as long as it holds the scope,
// so it can hold the job at a known point (to quit or switch projects while it
// runs). One slot per `Tag`: each seam of the program has its own, and outside
// a test none is installed and the job runs straight on.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace korvane {

template <typename Tag, typename Signature>
class ScopedTestStep {
 public:
  using Step = std::function<Signature>;

  explicit ScopedTestStep(Step step) {
    Slot& held = slot();
    std::lock_guard guard(held.mutex);
    held.step = std::make_shared<const Step>(std::move(step));
  }
  ~ScopedTestStep() {
    Slot& held = slot();
    std::lock_guard guard(held.mutex);
    held.step.reset();
  }
  ScopedTestStep(const ScopedTestStep&) = delete;
  ScopedTestStep& operator=(const ScopedTestStep&) = delete;

  // The step installed now, none outside a test. Taken out under the lock and
  // called outside it: a step may block for as long as its test wants.
  static std::shared_ptr<const Step> installed() {
    Slot& held = slot();
    std::lock_guard guard(held.mutex);
    return held.step;
  }

 private:
  struct Slot {
    std::mutex mutex;
    std::shared_ptr<const Step> step;
  };
  // Process-wide on purpose: a test installs it for whichever state runs the job.
  static Slot& slot() {
    static Slot held;
    return held;
  }
};

}  // namespace korvane
