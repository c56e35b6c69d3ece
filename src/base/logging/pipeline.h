// The logging pipeline: one filter in front of a list of layers (console
// writer, crash-reporter bridge, ...). One pipeline is installed per process;
// a thread may temporarily log into another one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging/field.h"
#include "base/logging/filter.h"
#include "base/logging/level.h"

namespace korvane::logging {

class Pipeline;

// A span entered on the current thread.
struct SpanRecord {
  std::uint64_t id;  // unique in the process, never 0
  Level level;
  std::string target;
  std::string name;
  std::vector<OwnedField> fields;
  const Pipeline* pipeline;
};

// Spans enclosing an event or a new span, outermost first.
using SpanStack = std::span<const SpanRecord* const>;

struct EventRecord {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
  SpanStack spans;
  std::chrono::system_clock::time_point time;
};

// One consumer of what passes the filter. Called from any thread at once.
class LogLayer {
 public:
  virtual ~LogLayer() = default;
  virtual void on_event(const EventRecord& event) = 0;
  virtual void on_span_enter(const SpanRecord& /*span*/, SpanStack /*parents*/) {}
  virtual void on_span_exit(const SpanRecord& /*span*/) {}
};

class Pipeline {
 public:
  Pipeline(Filter filter, std::vector<std::shared_ptr<LogLayer>> layers);

  bool enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }
  const Filter& filter() const { return filter_; }

  // Hand a record that passed the filter to every layer; a failing layer is skipped.
  void dispatch_event(const EventRecord& event) const;
  void dispatch_span_enter(const SpanRecord& span, SpanStack parents) const;
  void dispatch_span_exit(const SpanRecord& span) const;

 private:
  Filter filter_;
  std::vector<std::shared_ptr<LogLayer>> layers_;
};

// Installs the process's pipeline; false (and nothing changes) when one is
// installed already.
bool install_pipeline(std::shared_ptr<Pipeline> pipeline);

// The installed pipeline, or null before any install.
const Pipeline* installed_pipeline();

// Where this thread's log calls go: its scoped pipeline, else the installed one.
const Pipeline* current_pipeline();

// Sends this thread's log calls to `pipeline` while it lives (tests, tools).
class ScopedThreadPipeline {
 public:
  explicit ScopedThreadPipeline(std::shared_ptr<Pipeline> pipeline);
  ~ScopedThreadPipeline();
  ScopedThreadPipeline(const ScopedThreadPipeline&) = delete;
  ScopedThreadPipeline& operator=(const ScopedThreadPipeline&) = delete;

 private:
  std::shared_ptr<Pipeline> pipeline_;
  const Pipeline* previous_;
};

}  // namespace korvane::logging
