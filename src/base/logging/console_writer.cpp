// Formatting console lines and writing them through spdlog.
#include "base/logging/console_writer.h"

#include <ctime>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "base/utf8.h"

namespace korvane::logging {

namespace {

// Builds one text line per event and hands it to spdlog, which adds only the line end. on_event
// calls format_console_line, which appends time, level, spans, target, message and fields in that
// order to a single string. Terminal codes are written only when colours are on, and a reset
// follows each styled piece so that its style does not run into the next. Message and field values
// go through append_escaped.
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kItalic = "\x1b[3m";

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
  }
  return "";
}

spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::err;
}

void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // Compared as unsigned, so the bytes of multi-byte UTF-8 characters (0x80 and up) pass
    // unchanged. ESC, by contrast, comes out as the four characters \x1b.
    if (u >= 0x20 && u != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", u);
    }
  }
}

void append_styled(std::string& out, bool colours, std::string_view style, std::string_view text) {
  if (colours) out += style;
  out += text;
  if (colours) out += kReset;
}

// `leading` decides only whether a blank precedes the first field; later ones always get one.
void append_fields(std::string& out, bool colours, std::span<const Field> fields, bool leading) {
  for (const Field& field : fields) {
    if (leading) out += ' ';
    leading = true;
    append_styled(out, colours, kItalic, field.name);
    out += '=';
    append_escaped(out, render_value(field.value));
  }
}

void append_timestamp(std::string& out, std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
  auto seconds = micros / 1'000'000;
  auto fraction = micros % 1'000'000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 microsecond gives
  // fraction 999999 and second -1, printed as 23:59:59.999999.
  if (fraction < 0) {
    fraction += 1'000'000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900,
                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction);
}

}  // namespace

bool colours_from_no_color(const char* value) {
  if (value == nullptr || *value == '\0') return true;
  // Text that is not valid UTF-8 counts as unset and keeps colours on.
  return !is_valid_utf8(value);
}

std::string format_console_line(const EventRecord& event, bool colours) {
  std::string out;
  out.reserve(128);
  if (colours) out += kDim;
  append_timestamp(out, event.time);
  if (colours) out += kReset;
  out += ' ';
  auto name = level_name(event.level);
  // Right-aligns the level to five columns, so INFO gets one blank more. A name longer than five
  // would wrap this unsigned subtraction.
  out.append(5 - name.size(), ' ');
  append_styled(out, colours, level_colour(event.level), name);
  out += ' ';
  for (const SpanRecord* span : event.spans) {
    append_styled(out, colours, kBold, span->name);
    if (!span->fields.empty()) {
      append_styled(out, colours, kBold, "{");
      std::vector<Field> views;
      views.reserve(span->fields.size());
      for (const auto& field : span->fields) views.push_back(field.view());
      append_fields(out, colours, views, false);
      append_styled(out, colours, kBold, "}");
    }
    if (colours) out += kDim;
    out += ':';
    if (colours) out += kReset;
  }
  // Spans are joined by ':' alone; this one blank sets the whole chain off from the target.
  if (!event.spans.empty()) out += ' ';
  append_styled(out, colours, kDim, std::string(event.target) + ":");
  out += ' ';
  append_escaped(out, event.message);
  // With an empty message the blank after the target already separates the first field.
  append_fields(out, colours, event.fields, !event.message.empty());
  return out;
}

ConsoleWriter::ConsoleWriter(std::shared_ptr<spdlog::sinks::sink> sink, bool colours)
    : logger_(std::make_unique<spdlog::logger>("korvane", std::move(sink))), colours_(colours) {
  // The line is formatted here; spdlog only writes it.
  logger_->set_pattern("%v");
  // A new spdlog logger starts at info and would drop trace and debug lines; flushing from trace
  // up writes each line out at once.
  logger_->set_level(spdlog::level::trace);
  logger_->flush_on(spdlog::level::trace);
}

// Defined here because unique_ptr must see the complete spdlog::logger to delete it, and the
// header only forward-declares it.
ConsoleWriter::~ConsoleWriter() = default;

std::shared_ptr<ConsoleWriter> ConsoleWriter::to_stderr(bool colours) {
  return std::make_shared<ConsoleWriter>(std::make_shared<spdlog::sinks::stderr_sink_mt>(), colours);
}

void ConsoleWriter::on_event(const EventRecord& event) {
  auto line = format_console_line(event, colours_);
  // Passed as a string view, the line is logged as it stands, so braces in it are not read as
  // format placeholders.
  logger_->log(spdlog_level(event.level), spdlog::string_view_t(line.data(), line.size()));
}

}  // namespace korvane::logging
