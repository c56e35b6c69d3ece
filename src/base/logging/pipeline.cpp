// Dispatch of log records to the installed pipeline's layers.
#include "base/logging/pipeline.h"

#include <atomic>
#include <mutex>

namespace korvane::logging {

namespace {

std::atomic<const Pipeline*> g_installed{nullptr};
thread_local const Pipeline* t_scoped = nullptr;

// Logging must never throw into its caller, whatever a layer does.
template <typename Call>
void guarded(Call&& call) {
  try {
    call();
  } catch (...) {}
}

}  // namespace

Pipeline::Pipeline(Filter filter, std::vector<std::shared_ptr<LogLayer>> layers)
    : filter_(std::move(filter)), layers_(std::move(layers)) {}

void Pipeline::dispatch_event(const EventRecord& event) const {
  for (const auto& layer : layers_) guarded([&] { layer->on_event(event); });
}

void Pipeline::dispatch_span_enter(const SpanRecord& span, SpanStack parents) const {
  for (const auto& layer : layers_) guarded([&] { layer->on_span_enter(span, parents); });
}

void Pipeline::dispatch_span_exit(const SpanRecord& span) const {
  for (const auto& layer : layers_) guarded([&] { layer->on_span_exit(span); });
}

bool install_pipeline(std::shared_ptr<Pipeline> pipeline) {
  static std::mutex install_mutex;
  // Kept for the life of the process: records may be in flight on any thread.
  static std::shared_ptr<Pipeline> keeper;
  if (!pipeline) return false;
  std::lock_guard lock(install_mutex);
  if (keeper) return false;
  keeper = std::move(pipeline);
  g_installed.store(keeper.get(), std::memory_order_release);
  return true;
}

const Pipeline* installed_pipeline() { return g_installed.load(std::memory_order_acquire); }

const Pipeline* current_pipeline() {
  if (t_scoped != nullptr) return t_scoped;
  return installed_pipeline();
}

ScopedThreadPipeline::ScopedThreadPipeline(std::shared_ptr<Pipeline> pipeline)
    : pipeline_(std::move(pipeline)), previous_(t_scoped) {
  t_scoped = pipeline_.get();
}

ScopedThreadPipeline::~ScopedThreadPipeline() { t_scoped = previous_; }

}  // namespace korvane::logging
