// Log events and spans, with the thread's stack of entered spans.
#include "base/logging/log.h"

#include <atomic>
#include <vector>

namespace korvane::logging {

namespace {

// Sends events and spans to the pipeline current on the calling thread, if its filter lets them
// through. A recorded span puts its address on a per-thread stack, from which later events and
// spans take their enclosing spans, and its destructor takes it off again.
thread_local std::vector<const SpanRecord*> t_span_stack;

// Ids start at 1, leaving 0 for spans that were dropped. Relaxed ordering is enough because the
// ids only have to differ.
std::uint64_t next_span_id() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The thread's entered spans that belong to `pipeline`, outermost first.
SpanStack spans_of(const Pipeline* pipeline, std::vector<const SpanRecord*>& scratch) {
  // When the whole stack belongs to this pipeline, the result views it without a copy. Otherwise
  // it views scratch, which the caller must keep alive as long as the result.
  bool all_same = true;
  for (const SpanRecord* span : t_span_stack) all_same = all_same && span->pipeline == pipeline;
  if (all_same) return SpanStack(t_span_stack);
  for (const SpanRecord* span : t_span_stack) {
    if (span->pipeline == pipeline) scratch.push_back(span);
  }
  return SpanStack(scratch);
}

}  // namespace

bool log_enabled(Level level, std::string_view target) {
  const Pipeline* pipeline = current_pipeline();
  return pipeline != nullptr && pipeline->enabled(level, target);
}

void log(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  const Pipeline* pipeline = current_pipeline();
  if (pipeline == nullptr || !pipeline->enabled(level, target)) return;
  std::vector<const SpanRecord*> scratch;
  EventRecord event{level,
                    target,
                    message,
                    std::span<const Field>(fields.begin(), fields.size()),
                    spans_of(pipeline, scratch),
                    std::chrono::system_clock::now()};
  pipeline->dispatch_event(event);
}

Span::Span(Level level, std::string_view target, std::string_view name, std::initializer_list<Field> fields)
    : record_{0, level, std::string(target), std::string(name), {}, nullptr} {
  const Pipeline* pipeline = current_pipeline();
  if (pipeline == nullptr || !pipeline->enabled(level, target)) return;
  record_.id = next_span_id();
  record_.pipeline = pipeline;
  record_.fields.reserve(fields.size());
  for (const Field& field : fields) record_.fields.emplace_back(field);
  std::vector<const SpanRecord*> scratch;
  // Layers are told before the push, so the parents they receive do not include the new span
  // itself.
  pipeline->dispatch_span_enter(record_, spans_of(pipeline, scratch));
  t_span_stack.push_back(&record_);
}

Span::~Span() {
  if (record_.pipeline == nullptr) return;
  if (!t_span_stack.empty() && t_span_stack.back() == &record_) {
    t_span_stack.pop_back();
  } else {
    // A span destroyed out of order is removed from the middle, so no dangling pointer stays on
    // the stack.
    std::erase(t_span_stack, &record_);
  }
  // The exit goes to the pipeline that saw the enter, even if the thread's current one has changed
  // since.
  record_.pipeline->dispatch_span_exit(record_);
}

}  // namespace korvane::logging
