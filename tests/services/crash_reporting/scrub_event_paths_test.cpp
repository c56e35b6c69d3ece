// The before-send hook: what counts as sensitive text and what each step
// removes, rewrites or leaves alone.
#include "services/crash_reporting/scrub_event_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::crash_reporting {
namespace {

using nlohmann::json;

TEST(IsSensitiveText, LengthAndLocalPaths) {
  struct Case {
    std::string text;
    bool sensitive;
  };
  std::string two_byte_chars_500;  // 250 characters, 500 bytes
  for (int i = 0; i < 250; ++i) two_byte_chars_500 += "\xC3\xA9";
  const Case cases[] = {
      {"", false},
      {std::string(500, 'a'), false},
      {std::string(501, 'a'), true},
      {two_byte_chars_500, false},
      {two_byte_chars_500 + "\xC3\xA9", true},  // 251 characters but 502 bytes
      {"/Users/ann/app", true},
      {"/home/ann/app", true},
      {"C:\\Work\\app.exe", true},
      {"loaded from /home/ann/lib and more", true},
      // Every absolute POSIX path, not only home folders.
      {"/HOME/ann/app", true},
      {"/users/ann/app", true},
      {"/home", true},
      {"/homes/ann", true},
      {"/var/lib/app", true},
      {"/root/.korvane/identity.json", true},
      {"see (/opt/korvane/bin)", true},
      {"path=/tmp/x", true},
      {"file:///etc/hosts", true},
      {"x/home/ann", true},
      // Not local paths.
      {"c:\\work\\app.exe", false},
      {"C:/Work/app.exe", false},
      {"D:\\Users\\ann\\app.exe", false},
      {"src/main.cpp", false},
      {"https://example.com/a/b", false},
      {"korvane://localhost/assets/index.js", false},
      {"N/A and 1/2", false},
      {"a / b", false},
      {"/", false},
      {"// a comment", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_sensitive_text(c.text), c.sensitive) << c.text.substr(0, 40) << " (" << c.text.size() << " bytes)";
  }
}

TEST(ScrubPathsInText, EachPathUpToItsEndBecomesTheMark) {
  struct Case {
    std::string text;
    std::string scrubbed;
  };
  const Case cases[] = {
      {"open_project: /home/ann/repo", "open_project: [scrubbed]"},
      {"/srv/a and /srv/b", "[scrubbed] and [scrubbed]"},
      {"at f (/opt/app/index.js:3:9)", "at f ([scrubbed])"},
      {"\"/var/lib/x\", 'y'", "\"[scrubbed]\", 'y'"},
      {"list=[/a,/b];", "list=[[scrubbed],[scrubbed]];"},
      {"C:\\Users\\ann\\repo is gone", "[scrubbed] is gone"},
      {"file:///etc/hosts", "file://[scrubbed]"},
      {"cache/home/ann/x kept", "cache[scrubbed] kept"},
      {"https://example.com/a/b stays", "https://example.com/a/b stays"},
      {"cwd:/srv/ann/x", "cwd:[scrubbed]"},
      {"Error opening file \u201c/mnt/ann/x\u201d", "Error opening file \u201c[scrubbed]\u201d"},
      {"stage 1/3", "stage 1/3"},
      {"no path here", "no path here"},
  };
  for (const Case& c : cases) EXPECT_EQ(scrub_paths_in_text(c.text), c.scrubbed) << c.text;
}

TEST(RemoveSensitiveExtra, SensitiveStringsGoPathsInsideOtherValuesAreScrubbed) {
  CrashEvent event;
  event.extra = {
      {"short", "plain words"},
      {"exact", std::string(500, 'x')},
      {"long", std::string(501, 'x')},
      {"path", "/home/ann/notes.txt"},
      {"system path", "/var/lib/korvane"},
      {"drive", "C:\\Users\\ann"},
      {"number", 42},
      {"flag", true},
      {"nothing", nullptr},
      {"list", json::array({"/home/ann/a", std::string(600, 'y')})},
      {"object", json{{"file", "/Users/ann/b"}, {"/srv/key", 1}}},
  };

  remove_sensitive_extra(event);

  std::vector<std::string> kept;
  for (const auto& [key, value] : event.extra) kept.push_back(key);
  EXPECT_EQ(kept, (std::vector<std::string>{"exact", "flag", "list", "nothing", "number", "object", "short"}));
  EXPECT_EQ(event.extra.at("list"), json::array({"[scrubbed]", std::string(600, 'y')}));
  EXPECT_EQ(event.extra.at("object"), (json{{"file", "[scrubbed]"}, {"[scrubbed]", 1}}));
}

DebugImage image(DebugImageKind kind, std::string name) {
  DebugImage result;
  result.kind = kind;
  result.name = std::move(name);
  result.debug_file = "debug/" + result.name;
  result.debug_id = "6f8e1c2a-0000-4000-8000-000000000001";
  result.code_file = "code-file";
  result.image_addr = "0x7ff6a0000000";
  result.image_size = "0x4000";
  result.arch = "x86_64";
  return result;
}

TEST(StripDebugImagePaths, RenamesKnownKindsDropsOthersKeepsOrder) {
  CrashEvent event;
  event.debug_images = {
      image(DebugImageKind::apple, "/Users/ann/Library/Frameworks/K.framework/K"),
      image(DebugImageKind::proguard, "mapping.txt"),
      image(DebugImageKind::symbolic, "C:\\Program Files\\Korvane\\korvane.exe"),
      image(DebugImageKind::wasm, "/srv/app.wasm"),
      image(DebugImageKind::symbolic, "libplain.so"),
      image(DebugImageKind::apple, "/mixed\\seps/last\\libz.dylib"),
  };

  DebugImage apple = event.debug_images[0];
  apple.name = "K";
  DebugImage symbolic = event.debug_images[2];
  symbolic.name = "korvane.exe";
  symbolic.debug_file.reset();
  DebugImage plain = event.debug_images[4];
  plain.debug_file.reset();
  DebugImage mixed = event.debug_images[5];
  mixed.name = "libz.dylib";

  strip_debug_image_paths(event);

  EXPECT_EQ(event.debug_images, (std::vector<DebugImage>{apple, symbolic, plain, mixed}));
}

StackFrame frame(std::optional<std::string> filename, std::optional<std::string> abs_path) {
  StackFrame result;
  result.filename = std::move(filename);
  result.abs_path = std::move(abs_path);
  // Path-like values in the other fields show that only the two paths are scrubbed.
  result.function = "korvane::open /home/ann";
  result.module = "/home/ann/module";
  result.package = "/Users/ann/libkorvane.dylib";
  result.lineno = 12;
  result.colno = 7;
  return result;
}

TEST(ScrubFramePaths, SensitivePathsOfThreadsAndExceptionsOnly) {
  struct Case {
    std::optional<std::string> path;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"C:\\Users\\ann\\src\\main.cpp", "[scrubbed]"},
      {"c:\\users\\ann\\src\\main.cpp", "c:\\users\\ann\\src\\main.cpp"},
      {"D:\\build\\src\\main.cpp", "D:\\build\\src\\main.cpp"},
      {"/home/ann/src/main.cpp", "[scrubbed]"},
      {"/build/src/main.cpp", "[scrubbed]"},
      {"src/main.cpp", "src/main.cpp"},
      {std::string(501, 'p'), "[scrubbed]"},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    for (bool in_thread : {true, false}) {
      SCOPED_TRACE(c.path.value_or("(absent)").substr(0, 40) + (in_thread ? " in a thread" : " in an exception"));
      // The path once as filename, once as abs_path, beside a harmless other field.
      const StackTrace trace{{frame(c.path, "src/lib.cpp"), frame("lib.cpp", c.path)}};
      CrashEvent event;
      if (in_thread) {
        event.threads = {ThreadInfo{"1", "main", trace, true}, ThreadInfo{"2", "idle", std::nullopt, false}};
      } else {
        event.exceptions = {ExceptionInfo{"Panic", "boom", std::nullopt, trace}};
      }

      scrub_frame_paths(event);

      const StackTrace expected{{frame(c.expected, "src/lib.cpp"), frame("lib.cpp", c.expected)}};
      if (in_thread) {
        ASSERT_EQ(event.threads.size(), 2u);
        EXPECT_EQ(event.threads[0].stacktrace, expected);
        EXPECT_EQ(event.threads[1].stacktrace, std::nullopt);
      } else {
        ASSERT_EQ(event.exceptions.size(), 1u);
        EXPECT_EQ(event.exceptions[0].stacktrace, expected);
      }
    }
  }
}

TEST(ScrubEventPaths, RemovesServerNameAndScrubsEveryTextButTheUser) {
  CrashEvent event;
  event.level = EventLevel::fatal;
  event.server_name = "ann-laptop";
  event.message = "failed to open /home/ann/repo";
  event.tags = {{"repo", "/home/ann/repo"}, {"stage", "build"}};
  event.extra = {{"path", "/home/ann/repo"}, {"count", 3}};
  event.exceptions = {ExceptionInfo{"IoError", "C:\\Users\\ann\\repo is gone", "korvane::io",
                                    StackTrace{{frame("/home/ann/src/io.cpp", std::nullopt)}}}};
  event.debug_images = {image(DebugImageKind::symbolic, "/home/ann/bin/korvane"),
                        image(DebugImageKind::wasm, "x.wasm")};
  event.stacktrace = StackTrace{{frame("/home/ann/src/event.cpp", "/home/ann/src/event.cpp")}};
  event.breadcrumbs = {Breadcrumb{{},
                                  "default",
                                  "project",
                                  "switch_project: /srv/work/b",
                                  EventLevel::info,
                                  {{"path", "/srv/work/b"}, {"count", 2}}}};
  event.contexts = {{"app", json{{"cwd", "/opt/work"}, {"argv", json::array({"korvane", "--path", "/srv/x"})}}}};
  event.user = CrashUser{"git-config:ann", "Ann", "ann@example.com"};

  CrashEvent expected = event;
  expected.server_name.reset();
  expected.message = "failed to open [scrubbed]";
  expected.tags["repo"] = "[scrubbed]";
  expected.extra.erase("path");
  expected.exceptions[0].value = "[scrubbed] is gone";
  expected.exceptions[0].stacktrace->frames[0].filename = "[scrubbed]";
  expected.debug_images.pop_back();
  expected.debug_images[0].name = "korvane";
  expected.debug_images[0].debug_file.reset();
  expected.stacktrace->frames[0].filename = "[scrubbed]";
  expected.stacktrace->frames[0].abs_path = "[scrubbed]";
  expected.breadcrumbs[0].message = "switch_project: [scrubbed]";
  expected.breadcrumbs[0].data["path"] = "[scrubbed]";
  expected.contexts["app"] = json{{"cwd", "[scrubbed]"}, {"argv", json::array({"korvane", "--path", "[scrubbed]"})}};

  EXPECT_EQ(scrub_event_paths(event), expected);
}

// A front-end error as the web UI reports it: one exception, the stack texts in extra.
TEST(ScrubEventPaths, FrontendErrorLosesOnlyASensitiveStack) {
  struct Case {
    const char* what;
    std::string stack;
    bool stack_kept;
  };
  const Case cases[] = {
      {"long stack", std::string(501, 's'), false},
      {"stack with a marker", "at render (C:\\Users\\ann\\app\\index.js:3:9)", false},
      {"plain stack", "at render (index.js:3:9)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CrashEvent event;
    event.exceptions = {ExceptionInfo{"TypeError", "x is undefined", std::nullopt, std::nullopt}};
    event.extra = {{"stack", c.stack}, {"component_stack", "in App"}};

    const CrashEvent sent = scrub_event_paths(event);

    EXPECT_EQ(sent.exceptions, event.exceptions);
    EXPECT_EQ(sent.extra.contains("stack"), c.stack_kept);
    EXPECT_EQ(sent.extra.at("component_stack"), "in App");
  }
}

}  // namespace
}  // namespace korvane::crash_reporting
