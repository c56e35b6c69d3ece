// The setup summary built from real files in a project folder: the counting rules of each
// file, the reply's form, and the command through its dispatcher.
#include "commands/setup_summary/setup_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "store/config/project_scaffold.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::commands {
namespace {

using support::write_text;
using Strings = std::vector<std::string>;

// Checks how the project's setup files are reduced to counts, short lists and one styling
// sentence. The parsing functions are first tested alone on text, where the odd cases are easy to
// lay out. The first and last tests go through a project folder, and the last sends the command
// through its dispatcher and compares the complete JSON. A default-constructed SetupSummary stands
// for a project with nothing set up.
TEST(SetupSummary, ADefaultScaffoldGivesNothing) {
  support::TempFolder root;
  ASSERT_TRUE(config::scaffold_korvane_dir(root.path() / ".korvane").has_value());
  EXPECT_EQ(build_setup_summary(root.path()), SetupSummary{});
  // No .korvane at all gives the same.
  support::TempFolder bare;
  EXPECT_EQ(build_setup_summary(bare.path()), SetupSummary{});
}

TEST(SetupSummary, CountsOnlyObjectGroupsOfTheTokensFile) {
  struct Case {
    std::string_view json;
    SetupTokenCounts expected;
  };
  // Expected values are colours, typography, spacing and total. The first file gives a total of 8
  // although ten entries sit in its groups besides meta, so total is not a plain count of what the
  // file holds. In the second, 5 font sizes and 3 weights make 8, while families and line heights
  // add nothing. Groups that are arrays, strings or numbers count as zero, as does text that does
  // not parse.
  const Case cases[] = {
      {R"({"colors":{"a":{},"b":{}},"spacing":{"1":{}},"shadows":{"s":{}},"borders":{"radii":{"r":{}},"widths":{"w":{}}},
          "transitions":{"t":{}},"layout":{"l":{}},"breakpoints":{"md":{}},"zIndex":{"z":{}},"meta":{"m":1}})",
       {2, 0, 1, 2 + 1 + 1 + 1 + 1 + 1 + 1}},
      {R"({"typography":{"fontSizes":{"a":{},"b":{},"c":{},"d":{},"e":{}},"fontWeights":{"x":{},"y":{},"z":{}},
          "fontFamilies":{"sans":"x"},"lineHeights":{"n":{}}}})",
       {0, 8, 0, 8}},
      {R"({"colors":["#fff","#000"],"spacing":"8px","breakpoints":3})", {}},
      {R"({"colors":{"a":{}})", {}},  // not valid JSON
      {R"(["colors"])", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(count_design_tokens(c.json), c.expected) << c.json;
}

TEST(SetupSummary, ReadsTheThreeProfileSections) {
  // The text mixes real sections with near misses. "##Tech Stack" lacks the space and "  ## Stack"
  // is indented, so neither ends Key Dependencies, and bullets under them still count there. "##
  // Tech Stack" is a proper heading: it ends the section, but its own bullet is not counted.
  const std::string profile =
      "---\nkorvane:\n  source: extracted\n---\n\n# Project Profile\n\n"
      "- **Runtime**: before any section\n"
      "## Overview\n\n- not counted\n\n"
      "## Stack\n\n"
      "- **Runtime**: Node.js 20 (LTS)\n"
      "- **Frontend**: React 19, Vite 7\n"
      "- **Backend**: Rust; Tauri 2\n"
      "- **Styling**: *Tailwind*\n"
      "- **Testing**: Vitest\n"
      "- **Package manager**: pnpm\n"
      "-\n"
      "  - - nested_item\n\n"
      "## conventions\n\n"
      "- **Named exports** — evidence: eslint rule\n"
      "- Strict types -- evidence: tsconfig strict\n"
      "- No evidence here\n"
      "### not a bullet\n\n"
      "## Key Dependencies\n\n"
      "### Frontend\n\n"
      "- `react@19.0.0` — UI\n"
      "- zustand without quotes\n"
      "### Backend\n\n"
      "- `` — empty quotes\n"
      "##Tech Stack\n"
      "- still dependencies\n"
      "  ## Stack\n"
      "- `still-dependencies@1`\n"
      "## Tech Stack\n\n- ignored\n";
  const SetupProfileSummary summary = summarise_project_profile(profile);
  EXPECT_EQ(summary.stack_items, 7u);  // the line "-" alone is no bullet
  // Emphasis marks go, and so does the underscore in nested_item. The doubled dash and the indent
  // before it are dropped too.
  EXPECT_EQ(summary.stack_list,
            (Strings{"Runtime: Node.js 20 (LTS)", "Frontend: React 19, Vite 7", "Backend: Rust; Tauri 2",
                     "Styling: Tailwind", "Testing: Vitest", "Package manager: pnpm", "nesteditem"}));
  // Highlights drop the label and stop at the first bracket, comma or semicolon: "React 19, Vite
  // 7" becomes "React 19". Testing and Package manager give none here.
  EXPECT_EQ(summary.stack_highlights, (Strings{"Node.js 20", "React 19", "Rust", "Tailwind"}));
  EXPECT_EQ(summary.conventions, 3u);
  // The lower-case heading still matches, and the evidence is cut off after either a long dash or
  // a double hyphen.
  EXPECT_EQ(summary.conventions_list, (Strings{"Named exports", "Strict types", "No evidence here"}));
  // Five bullets are counted, but the list takes just the text between backquotes. Two bullets
  // have none and are left out, while the empty pair gives an empty string, so the list has three
  // items.
  EXPECT_EQ(summary.dependencies, 5u);
  EXPECT_EQ(summary.dependencies_list, (Strings{"react@19.0.0", "", "still-dependencies@1"}));
}

TEST(SetupSummary, StylingIsTheOverviewsFirstSentence) {
  EXPECT_EQ(styling_sentence("# Design System\n\n## Colors\n\nBlue.\n"), "");
  // The heading matches in any case, the subheading is skipped, and the text is cut at the first
  // full stop, which is dropped.
  EXPECT_EQ(styling_sentence("# Design System\n\n## OVERVIEW\n\n### Sub\n\n  **Tailwind CSS** with CSS "
                             "variables. Dark mode by class.\n"),
            "Tailwind CSS with CSS variables");
  EXPECT_EQ(styling_sentence("## Overview\n\nPlain CSS without a full stop\n"), "Plain CSS without a full stop");
  // The next section starts before any text is found, so the result is empty and does not run on
  // into Colors.
  EXPECT_EQ(styling_sentence("## Overview\n\n## Colors\n\nBlue.\n"), "");
  // Underscores inside a word are removed as well, so snake_case loses its own.
  EXPECT_EQ(without_emphasis("**a** *b* _c_ snake_case"), "a b c snakecase");
}

TEST(SetupSummary, TheCommandAnswersTheOpenProjectsSummary) {
  support::TempFolder root;
  write_text(root.path() / ".korvane/design-system/design-tokens.json", R"({"colors":{"primary":{}}})");
  write_text(root.path() / ".korvane/project.md", "## Stack\n\n- **Runtime**: Go 1.22\n");
  write_text(root.path() / ".korvane/design-system/design-system.md", "## Overview\n\nPlain CSS. More.\n");
  auto state = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  // The dispatcher is given this handle, while shell keeps the concrete type that is needed for
  // the wait at the end.
  platform::AppHandlePtr app = shell;

  // The files are already in place, so this refusal comes from the path not being set yet.
  auto closed = support::call_command(dispatch_setup_summary_command, app, "get_setup_summary");
  ASSERT_TRUE(closed.handled);
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.value(), "No repository path set. Open a repository first.");

  ASSERT_TRUE(state->set_repo_path(root.path()).has_value());
  auto open = support::call_command(dispatch_setup_summary_command, app, "get_setup_summary");
  ASSERT_TRUE(open.ok) << open.json;
  // Comparing the text fixes the key order as well as the values. "Plain CSS. More." is cut to its
  // first sentence, while the full stop in Go 1.22 does not shorten the highlight.
  EXPECT_EQ(open.json,
            R"({"tokens":{"colors":1,"typography":0,"spacing":0,"total":1},)"
            R"("profile":{"stackItems":1,"conventions":0,"dependencies":0,"stackHighlights":["Go 1.22"],)"
            R"("stackList":["Runtime: Go 1.22"],"conventionsList":[],"dependenciesList":[]},"styling":"Plain CSS"})");

  auto other = support::call_command(dispatch_setup_summary_command, app, "read_config");
  EXPECT_FALSE(other.handled);
  // Waits so that no worker is still running when the local folder, state and shell go out of
  // scope.
  shell->wait_for_workers();
}

}  // namespace
}  // namespace korvane::commands
