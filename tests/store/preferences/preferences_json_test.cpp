// The JSON form of Preferences as the front end receives it.
#include "store/preferences/preferences_json.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(PreferencesJson, CompactWithModeThenSessionRecording) {
  EXPECT_EQ(serialize_preferences_json({}), R"({"mode":"standard","sessionRecording":true})");
  EXPECT_EQ(serialize_preferences_json({"minimal", false}), R"({"mode":"minimal","sessionRecording":false})");
  EXPECT_EQ(serialize_preferences_json({"a\"b\\c\n\xC3\xA9", true}),
            "{\"mode\":\"a\\\"b\\\\c\\n\xC3\xA9\",\"sessionRecording\":true}");
  EXPECT_EQ(serialize_preferences_json({"bad\xFF", true}), "{\"mode\":\"bad\xEF\xBF\xBD\",\"sessionRecording\":true}");
}

}  // namespace
}  // namespace korvane
