// preferences.yaml's text form: the reading rules and the written form.
#include "store/preferences/preferences_yaml.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// Runs literal YAML texts through parse_preferences_yaml and compares the record or the exact
// error, then checks the text serialize_preferences_yaml writes and parses it back. Reading and
// error cases are tables of rows; a row's name becomes part of the test's name, so it must be
// unique in its table and use only letters, digits and underscores. Together the tables draw the
// line between what is tolerated, such as absent or unknown keys, and what refuses the whole
// record, such as a repeated key or a value of the wrong kind.
struct ReadCase {
  const char* name;
  std::string text;
  Preferences expected;
};

class PreferencesYamlRead : public ::testing::TestWithParam<ReadCase> {};

// The ASSERT has to come first, since a result holding an error has no record to read. Comparing
// the fields one by one shows which of them differs.
TEST_P(PreferencesYamlRead, ReadsTheRecord) {
  const auto& c = GetParam();
  auto read = parse_preferences_yaml(c.text);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->mode, c.expected.mode);
  EXPECT_EQ(read->session_recording, c.expected.session_recording);
}

// An expected {} stands for the defaults, "standard" and true. An absent mode gives "standard",
// but "mode:" with nothing after it gives empty text. A scalar mode keeps its spelling, so 5 and
// true become "5" and "true", while the switch takes only real booleans, in any of the
// capitalisations listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesYamlRead,
    ::testing::Values(
        ReadCase{"empty", "", {}}, ReadCase{"only_comments", "# nothing here\n\n", {}},
        ReadCase{"null_document", "~\n", {}}, ReadCase{"empty_mapping", "{}\n", {}},
        ReadCase{"both_keys", "mode: minimal\nsession_recording: false\n", {"minimal", false}},
        ReadCase{"keys_in_either_order", "session_recording: FALSE\nmode: standard\n", {"standard", false}},
        ReadCase{"only_mode", "mode: minimal\n", {"minimal", true}},
        ReadCase{"camel_case_key_is_not_recognised", "sessionRecording: false\n", {}},
        ReadCase{"mode_as_number_keeps_digits", "mode: 5\n", {"5", true}},
        ReadCase{"mode_true_is_text", "mode: true\n", {"true", true}},
        ReadCase{"mode_empty_is_empty_text", "mode:\n", {"", true}},
        ReadCase{"mode_quoted", "mode: 'yes'\n", {"yes", true}},
        ReadCase{
            "unknown_keys_with_any_value", "extra: [1, {a: b}]\nmode: minimal\nnested: {x: [y]}\n", {"minimal", true}},
        ReadCase{"aliases_resolved", "base: &m minimal\nmode: *m\n", {"minimal", true}},
        ReadCase{"capitalised_boolean", "session_recording: False\n", {"standard", false}},
        ReadCase{"document_markers", "---\nmode: minimal\n...\n", {"minimal", true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The error is compared as a whole, position included. Lines and columns count from 1:
// "session_recording: " is 19 characters long, so its value is reported at column 20.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string error;
};

class PreferencesYamlError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PreferencesYamlError, RefusesTheWholeRecord) {
  const auto& c = GetParam();
  auto read = parse_preferences_yaml(c.text);
  // The streamed read->mode is evaluated only when the assertion fails, which is exactly when a
  // record exists.
  ASSERT_FALSE(read.has_value()) << read->mode;
  EXPECT_EQ(read.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesYamlError,
    ::testing::Values(
        ErrorCase{"mode_twice", "mode: minimal\nmode: minimal\n", "duplicate field `mode` at line 2 column 1"},
        ErrorCase{"switch_twice", "session_recording: true\nsession_recording: true\n",
                  "duplicate field `session_recording` at line 2 column 1"},
        ErrorCase{"switch_yes", "mode: minimal\nsession_recording: yes\n",
                  "invalid type: string \"yes\", expected a boolean at line 2 column 20"},
        ErrorCase{"switch_quoted_true", "session_recording: 'true'\n",
                  "invalid type: string \"true\", expected a boolean at line 1 column 20"},
        ErrorCase{"switch_empty", "session_recording:\n", "invalid type: null, expected a boolean at line 1 column 19"},
        ErrorCase{"switch_number", "session_recording: 1\n",
                  "invalid type: integer `1`, expected a boolean at line 1 column 20"},
        ErrorCase{"mode_list", "mode: [a]\n", "invalid type: sequence, expected a string at line 1 column 7"},
        ErrorCase{"root_list", "- mode\n", "invalid type: sequence, expected struct Preferences at line 1 column 1"},
        ErrorCase{"root_text", "standard\n",
                  "invalid type: string \"standard\", expected struct Preferences at line 1 column 1"},
        ErrorCase{"root_quoted_empty", "''\n",
                  "invalid type: string \"\", expected struct Preferences at line 1 column 1"},
        ErrorCase{"key_is_a_map", "{a: b}: c\n", "invalid type: map, expected field identifier at line 1 column 1"},
        ErrorCase{"two_documents", "mode: minimal\n---\nmode: standard\n",
                  "more than one document in the text at line 2 column 1"},
        ErrorCase{"not_yaml", "mode: [unclosed\n",
                  "while parsing a flow sequence at line 1 column 7: did not find expected ',' or ']' at line 2 "
                  "column 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both keys are written even when they hold the defaults, so the file shows each setting.
TEST(PreferencesYamlWrite, TwoKeysInOrder) {
  EXPECT_EQ(serialize_preferences_yaml({}), "mode: standard\nsession_recording: true\n");
  EXPECT_EQ(serialize_preferences_yaml({"minimal", false}), "mode: minimal\nsession_recording: false\n");
}

TEST(PreferencesYamlWrite, ModeIsQuotedWhenItWouldReadAsSomethingElse) {
  struct Case {
    std::string mode;
    std::string written;
  };
  // The style follows the content. Single quotes are enough for text that looks like another kind,
  // and they can hold a raw tab. A bell needs double quotes, the only YAML style with escapes. The
  // "|-" block strips the final line break, so "two\nlines" does not come back with one added.
  const Case cases[] = {
      {"yes", "mode: 'yes'\n"},
      {"", "mode: ''\n"},
      {"null", "mode: 'null'\n"},
      {"5", "mode: '5'\n"},
      {"a: b", "mode: 'a: b'\n"},
      {"two\nlines", "mode: |-\n  two\n  lines\n"},
      {"tab\there", "mode: 'tab\there'\n"},
      {"bell\a", "mode: \"bell\\a\"\n"},
  };
  for (const auto& c : cases) {
    // The switch is fixed at false, so each row needs to state only the mode's part of the text.
    const std::string text = serialize_preferences_yaml({c.mode, false});
    EXPECT_EQ(text, c.written + "session_recording: false\n") << c.mode;
    // Reading the text back shows that the chosen quoting preserves the value, beyond matching the
    // expected spelling.
    auto read = parse_preferences_yaml(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->mode, c.mode);
    EXPECT_FALSE(read->session_recording);
  }
}

}  // namespace
}  // namespace korvane
