// The pipeline's first layer: it looks at every event that passes the filter
// and, when a field's text looks as if it may carry personal data (a long text
// or a home-folder path), leaves one breadcrumb with the crash reporter saying
// so. It only detects: the event reaches the later layers unchanged, and the
// crash reporter's own send hook scrubs such texts before a report leaves.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/logging/crash_reporter.h"
#include "base/logging/field.h"
#include "base/logging/pipeline.h"

namespace korvane::logging {

// The breadcrumb's texts.
inline constexpr std::string_view kPiiBreadcrumbCategory = "tracing.scrubbed";
inline constexpr std::string_view kPiiBreadcrumbMessage =
    "tracing event contained PII-shaped field; scrubbed downstream";

// Longer than 500 bytes, or holding "/Users/", "/home/" or C:\ byte for byte.
bool is_pii_shaped(std::string_view text);

// Told the fields of one event, one call per field; `found` turns true at the
// first PII-shaped one and stays so. Texts are tested in place; other values
// on the debug rendering they would be logged with.
class PiiFieldVisitor {
 public:
  void record_text(std::string_view text);
  void record_i64(std::int64_t value);
  void record_u64(std::uint64_t value);
  void record_f64(double value);
  void record_bool(bool value);
  // Tested as two-digit lower-case hexadecimal numbers separated by spaces.
  void record_bytes(std::span<const std::uint8_t> bytes);
  // An error, tested on its message.
  void record_error(std::string_view message);
  // A text inside a value that only has a debug rendering: tested quoted, with
  // backslashes doubled and quotes escaped.
  void record_debug_text(std::string_view text);
  // A field of this pipeline's events, by the kind of its value.
  void record_field(const FieldValue& value);

  bool found() const { return found_; }

 private:
  bool found_ = false;
};

// Whether any field of the event, its message included, is PII-shaped.
bool event_has_pii_shaped_field(const EventRecord& event);

class PiiBreadcrumbLayer : public LogLayer {
 public:
  explicit PiiBreadcrumbLayer(std::shared_ptr<CrashReporterSink> sink);

  // One debug-level breadcrumb of the category and message above, with no
  // data, for an event that has a PII-shaped field; nothing otherwise.
  void on_event(const EventRecord& event) override;

 private:
  std::shared_ptr<CrashReporterSink> sink_;
};

}  // namespace korvane::logging
