// The console line: its content with and without colours, escaping, NO_COLOR.
#include "base/logging/console_writer.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "base/logging/log.h"

namespace korvane::logging {
namespace {

// Logs through a real ConsoleWriter into a stream and gives the text written.
std::string write_through_console(bool colours, const std::function<void()>& body) {
  std::ostringstream out;
  // The sink keeps a reference to out, so out has to be declared first and outlive it. The true
  // asks for a flush after each message.
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out, true);
  auto writer = std::make_shared<ConsoleWriter>(sink, colours);
  // The pipeline belongs to the calling thread until this function returns, so body has to log on
  // that same thread.
  ScopedThreadPipeline scope(std::make_shared<Pipeline>(Filter::parse("info,korvane_lib::quiet=off").value(),
                                                        std::vector<std::shared_ptr<LogLayer>>{writer}));
  body();
  return out.str();
}

TEST(ConsoleWriter, PlainLineHasTimeLevelSpansTargetMessageAndFields) {
  std::string text = write_through_console(false, [] {
    // Spans print from outer to inner, joined by colons; one without fields, like setup, gets no
    // braces.
    Span outer(Level::Info, "korvane_lib", "app.startup", {{"path", "/repo"}});
    Span inner(Level::Info, "korvane_lib", "setup");
    log_warn("korvane_lib::frontend_emit", "[emit] emit failed", {{"event", "bad name"}, {"count", 3}, {"ok", false}});
    log_debug("korvane_lib", "not shown");
    log_error("korvane_lib::quiet", "not shown either");
  });
  // The time is checked by shape only. WARN has two spaces before it: the separator and one of
  // padding. Values are written without quotes, so "bad name" keeps its bare space.
  std::regex line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN app\.startup\{path=/repo\}:setup: )"
                  R"(korvane_lib::frontend_emit: \[emit\] emit failed event=bad name count=3 ok=false\n$)");
  // regex_match has to cover the whole text, so an extra line from the debug event or the quiet
  // target would fail here.
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(ConsoleWriter, LevelsArePaddedToOneWidth) {
  std::string text = write_through_console(false, [] {
    log_info("t", "a");
    log_error("t", "b");
  });
  // Levels are right-aligned to five characters, so INFO gets a leading space and ERROR none, and
  // the targets start in the same column.
  EXPECT_NE(text.find("Z  INFO t: a\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Z ERROR t: b\n"), std::string::npos) << text;
}

TEST(ConsoleWriter, ColoursAreEscapeSequencesAroundTheParts) {
  std::string coloured = write_through_console(true, [] { log_error("korvane_lib", "boom", {{"k", "v"}}); });
  EXPECT_NE(coloured.find("\x1b[31mERROR\x1b[0m"), std::string::npos) << coloured;
  // Only the field's name is in italics; the reset comes before the equals sign.
  EXPECT_NE(coloured.find("\x1b[3mk\x1b[0m=v"), std::string::npos) << coloured;
  std::string plain = write_through_console(false, [] { log_error("korvane_lib", "boom", {{"k", "v"}}); });
  EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
}

TEST(ConsoleWriter, ControlCharactersCannotBreakOrDriveTheLine) {
  std::string text = write_through_console(false, [] {
    log_info("t", "two\nlines", {{"error", "tab\there \x1b[31mred"}});
  });
  // The newline and tab inside the values appear as a backslash and a letter, and the escape byte
  // as the four characters \x1b. The only real newline is the one that ends the line.
  EXPECT_NE(text.find("t: two\\nlines error=tab\\there \\x1b[31mred\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(ConsoleWriter, NoColorTurnsColoursOffOnlyWhenSetToText) {
  struct Case {
    const char* value;
    bool colours;
  };
  // Any non-empty text turns colours off, even "false". The last value is not valid UTF-8 and
  // counts as not set.
  const Case cases[] = {
      {nullptr, true}, {"", true}, {"1", false}, {"false", false}, {"\xff\xfe", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colours_from_no_color(c.value), c.colours) << (c.value ? c.value : "<unset>");
  }
}

}  // namespace
}  // namespace korvane::logging
