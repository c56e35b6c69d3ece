// The owner builder: required source and display name, key order whatever the input order,
// and the hyphenated spelling of the identity sources.
#include "records/task_state/owner_builder.h"

#include <gtest/gtest.h>

#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;

// Covers reading and writing of the owner builder, and the function that spells an identity source
// as text for it.
TEST(OwnerBuilderRead, GoldenTable) {
  // The duplicate row reaches the second source key at column 40 without an objection to the value
  // "s", so source is read as free text and not against a closed set. The array form needs all
  // four positions, even when the last one is null.
  const Case cases[] = {
      {R"({"avatarUrl":"u","displayName":"D","login":"l","source":"github"})",
       R"({"source":"github","login":"l","displayName":"D","avatarUrl":"u"})"},
      {R"({"source":"device-id","displayName":"Anon","login":null})", R"({"source":"device-id","displayName":"Anon"})"},
      {R"({"source":"git-config","login":"l"})", "missing field `displayName` at line 1 column 35"},
      {R"({"login":"l"})", "missing field `source` at line 1 column 13"},
      {R"({"source":"s","displayName":"d","source":"t"})", "duplicate field `source` at line 1 column 40",
       golden::kSkip},
      {R"(["github",null,"D",null])", R"({"source":"github","displayName":"D"})"},
      {R"(["github",null,"D"])", "invalid length 3, expected struct OwnerBuilder with 4 elements at line 1 column 19"},
  };
  golden::run_cases<OwnerBuilder>(cases);
}

TEST(OwnerBuilderSource, HyphenatedTexts) {
  // The codec's own names for two of these values use underscores, so they cannot stand in for
  // this function's results.
  EXPECT_EQ(owner_source_text(IdentitySource::github), "github");
  EXPECT_EQ(owner_source_text(IdentitySource::git_config), "git-config");
  EXPECT_EQ(owner_source_text(IdentitySource::device_id), "device-id");
}

}  // namespace
}  // namespace korvane::records
