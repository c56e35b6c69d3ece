// The PII-shaped field test, its visitor and the breadcrumb layer.
#include "base/logging/pii_field_check.h"

#include <array>
#include <charconv>
#include <string>
#include <type_traits>
#include <variant>

namespace korvane::logging {
namespace {

constexpr std::size_t kLongestPlainField = 500;
constexpr std::string_view kPiiBreadcrumbTarget = "korvane_lib::logging::pii";

// Numbers render into a small buffer on the stack: none can reach 500 bytes or
// hold a path, yet each is tested as the rule says.
template <typename Number>
bool pii_number_shaped(Number value) {
  std::array<char, 64> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return is_pii_shaped(std::string_view(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data())));
}

}  // namespace

bool is_pii_shaped(std::string_view text) {
  if (text.size() > kLongestPlainField) return true;
  return text.find("/Users/") != std::string_view::npos || text.find("/home/") != std::string_view::npos ||
         text.find("C:\\") != std::string_view::npos;
}

void PiiFieldVisitor::record_text(std::string_view text) {
  if (!found_ && is_pii_shaped(text)) found_ = true;
}

void PiiFieldVisitor::record_i64(std::int64_t value) {
  if (!found_ && pii_number_shaped(value)) found_ = true;
}

void PiiFieldVisitor::record_u64(std::uint64_t value) {
  if (!found_ && pii_number_shaped(value)) found_ = true;
}

void PiiFieldVisitor::record_f64(double value) {
  if (!found_ && pii_number_shaped(value)) found_ = true;
}

void PiiFieldVisitor::record_bool(bool value) { record_text(value ? "true" : "false"); }

void PiiFieldVisitor::record_bytes(std::span<const std::uint8_t> bytes) {
  if (found_) return;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string rendered;
  rendered.reserve(bytes.size() * 3);
  for (std::uint8_t byte : bytes) {
    if (!rendered.empty()) rendered += ' ';
    rendered += kDigits[byte >> 4];
    rendered += kDigits[byte & 0x0f];
  }
  record_text(rendered);
}

void PiiFieldVisitor::record_error(std::string_view message) { record_text(message); }

void PiiFieldVisitor::record_debug_text(std::string_view text) {
  if (found_) return;
  std::string rendered;
  rendered.reserve(text.size() + 2);
  rendered += '"';
  for (char c : text) {
    if (c == '\\' || c == '"') rendered += '\\';
    rendered += c;
  }
  rendered += '"';
  record_text(rendered);
}

void PiiFieldVisitor::record_field(const FieldValue& value) {
  std::visit(
      [this](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string_view>)
          record_text(v);
        else if constexpr (std::is_same_v<V, std::int64_t>)
          record_i64(v);
        else if constexpr (std::is_same_v<V, std::uint64_t>)
          record_u64(v);
        else if constexpr (std::is_same_v<V, double>)
          record_f64(v);
        else
          record_bool(v);
      },
      value);
}

bool event_has_pii_shaped_field(const EventRecord& event) {
  PiiFieldVisitor visitor;
  // The message is one of the event's fields; its rendering is the text itself.
  visitor.record_text(event.message);
  for (const Field& field : event.fields) {
    if (visitor.found()) break;
    visitor.record_field(field.value);
  }
  return visitor.found();
}

PiiBreadcrumbLayer::PiiBreadcrumbLayer(std::shared_ptr<CrashReporterSink> sink) : sink_(std::move(sink)) {}

void PiiBreadcrumbLayer::on_event(const EventRecord& event) {
  if (!sink_ || !event_has_pii_shaped_field(event)) return;
  // The category travels as the breadcrumbs of the telemetry calls carry it;
  // the crash reporter stamps the time and keeps no other data.
  const Field category("category", kPiiBreadcrumbCategory);
  sink_->add_breadcrumb(
      CrashLogRecord{Level::Debug, kPiiBreadcrumbTarget, kPiiBreadcrumbMessage, std::span(&category, 1), {}});
}

}  // namespace korvane::logging
