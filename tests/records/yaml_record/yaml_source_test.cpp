// The YAML kind rules of YamlSource through a record of every field kind, and the YAML
// writer of records by round trip on awkward texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/codec/record.h"
#include "records/yaml_record/yaml_record.h"

namespace yaml_test {

// Checks reading and writing YAML through test records whose fields cover text, flags, numbers,
// lists, maps, an enumeration and a free value. The Spec specializations list the fields,
// from_yaml and to_yaml work on the records so described, and the helpers error_of and read reduce
// a result to its error text or its value. What a scalar means depends on the field that receives
// it: `~` is text in one field, no value in another and an error in a third. The writer tests
// require that a written record reads back equal.
enum class Color { red, green };

// The initial values here agree with the defaults given in Spec<Sample>, so a key left out reads
// the same as an untouched Sample.
struct Sample {
  std::string text;
  std::optional<std::string> note;
  bool flag = false;
  std::uint32_t count = 0;
  std::int64_t delta = 0;
  double ratio = 0;
  std::vector<std::string> tags;
  std::optional<Color> color;
  korvane::codec::Map<std::string> labels;
  std::optional<nlohmann::json> extra;
  bool operator==(const Sample&) const = default;
};

// Holds Sample both directly and in an optional list, so that errors get a key path with a name
// and an index.
struct Outer {
  Sample inner;
  std::optional<std::vector<Sample>> more;
  bool operator==(const Outer&) const = default;
};

}  // namespace yaml_test

// A specialization of a codec template must stand in a namespace that encloses korvane::codec and
// ahead of the first use that would instantiate it, hence here, outside yaml_test and before the
// tests.
template <>
struct korvane::codec::EnumSpec<yaml_test::Color> {
  // Paired with the enumerators by position: red is index 0, green is index 1. Reordering only one
  // of the two lists would swap the words.
  static constexpr std::array<std::string_view, 2> names{"red", "green"};
};

template <>
struct korvane::codec::Spec<yaml_test::Sample> {
  using S = yaml_test::Sample;
  static constexpr std::string_view name = "Sample";
  // The order here is also the order of the written lines, as RecordLayout expects. When the key
  // is missing, a req field is an error, an opt field stays empty and a dflt field takes its
  // default.
  static inline const auto fields = std::tuple{
      req("text", &S::text),
      opt("note", &S::note),
      dflt("flag", &S::flag, false),
      dflt("count", &S::count, std::uint32_t{0}),
      dflt("delta", &S::delta, std::int64_t{0}),
      dflt("ratio", &S::ratio, 0.0),
      dflt("tags", &S::tags),
      opt("color", &S::color),
      dflt("labels", &S::labels),
      opt("extra", &S::extra),
  };
};

template <>
struct korvane::codec::Spec<yaml_test::Outer> {
  static constexpr std::string_view name = "Outer";
  static inline const auto fields = std::tuple{
      req("inner", &yaml_test::Outer::inner),
      opt("more", &yaml_test::Outer::more),
  };
};

namespace {

using korvane::records::from_yaml;
using korvane::records::to_yaml;
using korvane::records::yaml_error_text;
using yaml_test::Outer;
using yaml_test::Sample;

// A successful read gives the word `read`, which equals none of the expected messages, so a text
// accepted by mistake shows up as a mismatch.
std::string error_of(std::string_view text) {
  auto read = from_yaml<Sample>(text);
  if (read) return "read";
  return yaml_error_text(read.error());
}

// Records the failure and then falls back to a default Sample, so that the caller can still read a
// field from the result.
Sample read(std::string_view text) {
  auto value = from_yaml<Sample>(text);
  EXPECT_TRUE(value.has_value()) << text << "\n" << (value ? "" : yaml_error_text(value.error()));
  return value ? *value : Sample{};
}

// A text field takes the characters and not the value they would have elsewhere: `1.0` keeps its
// point, `0x1F` is not converted, and even `~` is text. Quotes, escapes and block layout are
// resolved, the `!!int` tag has no effect, and a key with nothing behind it gives empty text.
TEST(YamlSource, AnyScalarReadsAsTextAsWritten) {
  const struct {
    const char* yaml;
    const char* text;
  } cases[] = {
      {"text: 42", "42"},
      {"text: 1.0", "1.0"},
      {"text: true", "true"},
      {"text: ~", "~"},
      {"text: null", "null"},
      {"text:", ""},
      {"text: ''", ""},
      {"text: '42'", "42"},
      {"text: \"a\\tb\"", "a\tb"},
      {"text: |\n  a\n  b\n", "a\nb\n"},
      {"text: 0x1F", "0x1F"},
      {"text: !!int 7", "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.yaml).text, c.text) << c.yaml;
}

// Here none must be told apart from text, so the plain words `~`, `null`, `Null` and `NULL` and a
// missing value mean none. Quotes turn the same words back into text, and `nULL` is not one of
// them.
TEST(YamlSource, OptionalTextIsNoneOnlyForPlainNullWords) {
  const struct {
    const char* yaml;
    std::optional<std::string> note;
  } cases[] = {
      {"text: x\nnote:", std::nullopt},
      {"text: x\nnote: ~", std::nullopt},
      {"text: x\nnote: null", std::nullopt},
      {"text: x\nnote: Null", std::nullopt},
      {"text: x\nnote: NULL", std::nullopt},
      {"text: x\nnote: nULL", "nULL"},
      {"text: x\nnote: 'null'", "null"},
      {"text: x\nnote: ''", ""},
      {"text: x\nnote: \"~\"", "~"},
      {"text: x\nnote: 12", "12"},
      {"text: x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.yaml).note, c.note) << c.yaml;
}

// Quotes make a word text, so `'true'` is refused just like `yes`. The position is the first
// character of the value: `flag: ` takes six columns, hence column 7.
TEST(YamlSource, BooleansAreTheSixPlainWords) {
  const char* truths[] = {"true", "True", "TRUE"};
  const char* falsehoods[] = {"false", "False", "FALSE"};
  for (const char* word : truths) EXPECT_TRUE(read(std::string("text: x\nflag: ") + word).flag);
  for (const char* word : falsehoods) {
    EXPECT_FALSE(read(std::string("text: x\nflag: ") + word).flag);
  }
  EXPECT_EQ(error_of("text: x\nflag: yes"),
            "flag: invalid type: string \"yes\", expected a boolean at line 2 column 7");
  EXPECT_EQ(error_of("text: x\nflag: 'true'"),
            "flag: invalid type: string \"true\", expected a boolean at line 2 column 7");
  EXPECT_EQ(error_of("text: x\nflag: ~"), "flag: invalid type: null, expected a boolean at line 2 column 7");
}

// The prefix sets the base: `0x10` is 16 and `0o17` is 1*8+7 = 15. A plain integer also fills a
// floating point field, but `1.0` does not fill an integer one.
TEST(YamlSource, NumbersArePlainIntegersWithinTheirRange) {
  EXPECT_EQ(read("text: x\ncount: 0").count, 0u);
  EXPECT_EQ(read("text: x\ncount: 4294967295").count, 4294967295u);
  EXPECT_EQ(read("text: x\ncount: 0x10").count, 16u);
  EXPECT_EQ(read("text: x\ncount: 0o17").count, 15u);
  EXPECT_EQ(read("text: x\ncount: +7").count, 7u);
  EXPECT_EQ(read("text: x\ndelta: -9223372036854775808").delta, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read("text: x\nratio: 2").ratio, 2.0);
  EXPECT_EQ(read("text: x\nratio: -1.5e3").ratio, -1500.0);

  // Numbers outside the range get different messages. 4294967296 and the 23-digit positive number
  // are still called integers, of a wrong value; -1 is an integer of the wrong type; the 23-digit
  // negative one is reported as floating point, rounded to -1e23. With nothing behind `count:` the
  // position is column 7, right after the colon, and not 8.
  const struct {
    const char* yaml;
    const char* message;
  } bad[] = {
      {"text: x\ncount: 4294967296", "count: invalid value: integer `4294967296`, expected u32 at line 2 column 8"},
      {"text: x\ncount: 99999999999999999999999",
       "count: invalid value: integer `99999999999999999999999`, expected u32 at line 2 column 8"},
      {"text: x\ncount: -1", "count: invalid type: integer `-1`, expected u32 at line 2 column 8"},
      {"text: x\ncount: -99999999999999999999999",
       "count: invalid type: floating point `-1e23`, expected u32 at line 2 column 8"},
      {"text: x\ncount: 1.0", "count: invalid type: floating point `1.0`, expected u32 at line 2 column 8"},
      {"text: x\ncount: '1'", "count: invalid type: string \"1\", expected u32 at line 2 column 8"},
      {"text: x\ncount: ~", "count: invalid type: null, expected u32 at line 2 column 8"},
      {"text: x\ncount:", "count: invalid type: null, expected u32 at line 2 column 7"},
      {"text: x\ncount: .inf", "count: invalid type: string \".inf\", expected u32 at line 2 column 8"},
      {"text: x\ncount: [1]", "count: invalid type: sequence, expected u32 at line 2 column 8"},
      {"text: x\ndelta: 9223372036854775808",
       "delta: invalid value: integer `9223372036854775808`, expected i64 at line 2 column 8"},
      {"text: x\nratio: abc", "ratio: invalid type: string \"abc\", expected f64 at line 2 column 8"},
  };
  for (const auto& c : bad) EXPECT_EQ(error_of(c.yaml), c.message) << c.yaml;
}

// An empty document, or one with only a comment, reads as a record without keys, so the complaint
// is the missing `text`; an explicit `~` or `''` is a value of the wrong kind. A repeated key is
// refused at its second place even if the first held nothing, as with `note`.
TEST(YamlSource, RecordsComeFromMappingsAndEmptyValuesAreEmpty) {
  const struct {
    const char* yaml;
    const char* message;
  } cases[] = {
      {"", "missing field `text` at line 1 column 1"},
      {"# only a comment\n", "missing field `text` at line 1 column 1"},
      {"~", "invalid type: null, expected struct Sample at line 1 column 1"},
      {"''", "invalid type: string \"\", expected struct Sample at line 1 column 1"},
      {"- text: a", "invalid type: sequence, expected struct Sample at line 1 column 1"},
      {"text: a\ntext: b", "duplicate field `text` at line 2 column 1"},
      {"text: a\nnote:\nnote: b", "duplicate field `note` at line 3 column 1"},
      {"text: a\n[x]: 1", "invalid type: sequence, expected field identifier at line 2 column 1"},
      {"text: a\n? {k: v}\n: 1", "invalid type: map, expected field identifier at line 2 column 3"},
      {"text: a\ntags: x", "tags: invalid type: string \"x\", expected a sequence at line 2 column 7"},
      {"text: a\ntags: {}", "tags: invalid type: map, expected a sequence at line 2 column 7"},
      {"text: a\ntags: [1, [2]]", "tags[1]: invalid type: sequence, expected a string at line 2 column 11"},
      {"text: a\nlabels: [x]", "labels: invalid type: sequence, expected a map at line 2 column 9"},
      {"text: a\ncolor: blue", "color: unknown variant `blue`, expected `red` or `green` at line 2 column 8"},
      {"text: [a]", "text: invalid type: sequence, expected a string at line 1 column 7"},
      {"text: a\nb: c\n- d",
       "while parsing a block mapping at line 1 column 1: did not find expected key at line 3 column 1"},
      {"a: 1\n---\nb: 2", "more than one document in the text at line 2 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.yaml), c.message) << c.yaml;

  // With nothing behind the key, a list and a map read as empty and the free value as absent.
  const Sample empty_lists = read("text: a\ntags:\nlabels:\nextra:");
  EXPECT_TRUE(empty_lists.tags.empty());
  EXPECT_TRUE(empty_lists.labels.empty());
  EXPECT_FALSE(empty_lists.extra.has_value());
}

// The key `1` is a scalar that names no field, so it is skipped with its value. A sequence or map
// as key, as in the table above, is refused instead.
TEST(YamlSource, UndeclaredKeysAreSkippedWhateverTheyHold) {
  const Sample s = read("other: {a: [1, {b: c}], d: [[e]]}\ntext: t\n1: one\n");
  EXPECT_EQ(s.text, "t");
}

// An enumeration may also be written as a map of one entry whose value is null. In labels the
// later `a` wins and plain numbers become text; in extra they become numbers, with `0x10` read as
// 16, while the quoted `'5'` stays text.
TEST(YamlSource, EnumerationsFreeValuesMapsAndAliases) {
  const Sample s = read(
      "text: &t shared\n"
      "note: *t\n"
      "color: {green: ~}\n"
      "labels: {b: '2', a: 1, a: 3}\n"
      "extra: {n: 5, neg: -2, f: 0.5, s: '5', t: true, z: ~, l: [x, 0x10]}\n");
  EXPECT_EQ(s.note, "shared");
  EXPECT_EQ(s.color, yaml_test::Color::green);
  EXPECT_EQ(s.labels, (korvane::codec::Map<std::string>{{"a", "3"}, {"b", "2"}}));
  EXPECT_EQ(*s.extra, nlohmann::json::parse(R"({"n":5,"neg":-2,"f":0.5,"s":"5","t":true,"z":null,"l":["x",16]})"));
  EXPECT_EQ(error_of("text: a\ncolor: {red: 1}"),
            "color: invalid type: integer `1`, expected unit at line 2 column 14");
}

// Indexes in the path count from 0, so the second entry of the list is `more[1]`.
TEST(YamlSource, NestedRecordsCarryTheirKeyPath) {
  auto bad = from_yaml<Outer>("inner:\n  text: a\nmore:\n  - text: b\n  - count: x\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(yaml_error_text(bad.error()),
            "more[1].count: invalid type: string \"x\", expected u32 at line 5 column 12");
  // `inner:` with nothing behind it reads as a record without keys and fails on the missing text,
  // while the `inner: ~` below is an explicit null and is refused as such.
  auto missing = from_yaml<Outer>("inner:\nmore: ~\n");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(yaml_error_text(missing.error()), "inner: missing field `text` at line 1 column 7");
  auto refused = from_yaml<Outer>("inner: ~\n");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(yaml_error_text(refused.error()), "inner: invalid type: null, expected struct Sample at line 1 column 8");
}

// Each of the nine lines `b` to `j` lists the line before it ten times, so fewer than 500
// characters stand for 10 to the 10th `x` values once the aliases are followed. These keys name no
// field of Sample, yet the text must be refused and not skipped over.
TEST(YamlSource, AliasBombsAreRefused) {
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char previous = 'a';
  // previous trails name by one letter, which gives `b: &b [*a, *a, ...]`, then `c: &c [*b, *b,
  // ...]` and so on.
  for (char name = 'b'; name <= 'j'; ++name, ++previous) {
    text += std::string(1, name) + ": &" + name + " [";
    for (int i = 0; i < 10; ++i) text += std::string(i ? ", *" : "*") + previous;
    text += "]\n";
  }
  // Supplies the required field, so that its absence cannot be the reason for the failure.
  text += "text: t\n";
  auto read = from_yaml<Sample>(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_NE(read.error().message.find("document too large"), std::string::npos);
}

// Each text has to survive as required text, optional text, list item, map key and map value. The
// optional field adds a demand of its own: `~`, `null` and empty text must be written so that they
// do not come back as none. Others would, if left plain, read as a comment, an alias, a nested map
// or a list.
TEST(YamlWriter, AwkwardTextsRoundTrip) {
  const char* texts[] = {
      "",         "42",       "007",   "0x1F",   "1e3", "true", "yes", "No", "null", "~",     "-",     "- a",
      "a: b",     "a #b",     " lead", "trail ", "#x",  "&a",   "*a",  "!t", "|",    ">",     "'q'",   "\"d\"",
      "%p",       "@a",       "`b",    "---",    "...", "a\nb", "a\n", "\n", "\n\n", "a\n\n", " a\nb", "tab\t",
      "\x01",     "\xC2\x85", "é ü",   "a:",     "[x]", "{y}",  "<<",  "=",  "?",    "? x",   "1:30",  ".inf",
      "\xFF\xFE",  // not UTF-8: written as U+FFFD
  };
  for (const char* text : texts) {
    Sample s;
    s.text = text;
    s.note = text;
    s.tags = {text, "plain"};
    s.labels = {{text, text}};
    const std::string yaml = to_yaml(s);
    auto back = from_yaml<Sample>(yaml);
    ASSERT_TRUE(back.has_value()) << yaml << yaml_error_text(back.error());
    Sample expected = s;
    // For a text that is not valid UTF-8 the record cannot come back unchanged, so the expected
    // one holds the sanitized text in all five places.
    if (!korvane::is_valid_utf8(text)) {
      const std::string clean = korvane::sanitize_utf8(text);
      expected.text = clean;
      expected.note = clean;
      expected.tags[0] = clean;
      expected.labels = {{clean, clean}};
    }
    EXPECT_EQ(*back, expected) << yaml;
  }
}

// The unset note has no line, while the empty tags and labels are written as `[]` and `{}`. The
// texts `007` and `yes` are quoted, so that they cannot be taken for a number or a boolean. Keys
// of the free value are sorted, a null inside it is kept, and the items of a list start at the
// column of their key.
TEST(YamlWriter, RecordLayout) {
  Sample s;
  s.text = "007";
  s.count = 3;
  s.delta = -4;
  s.ratio = 0.5;
  s.flag = true;
  s.color = yaml_test::Color::red;
  s.extra = nlohmann::json::parse(R"({"b":[1,{"c":null}],"a":"yes"})");
  EXPECT_EQ(to_yaml(s),
            "text: '007'\n"
            "flag: true\n"
            "count: 3\n"
            "delta: -4\n"
            "ratio: 0.5\n"
            "tags: []\n"
            "color: red\n"
            "labels: {}\n"
            "extra:\n"
            "  a: 'yes'\n"
            "  b:\n"
            "  - 1\n"
            "  - c: null\n");
  auto back = from_yaml<Sample>(to_yaml(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s);
}

// A YAML 1.1 reader takes an exponent float only with a dot and a signed exponent;
// both that form and the bare one read back here.
TEST(YamlWriter, ExponentFloatsAreWrittenAsEveryReaderTakesThem) {
  Sample s;
  for (const auto& [value, written] : {std::pair{1e21, "1.0e+21"}, std::pair{-1.5e-7, "-1.5e-7"},
                                       std::pair{2.5e300, "2.5e+300"}, std::pair{0.25, "0.25"}}) {
    s.ratio = value;
    const std::string text = to_yaml(s);
    // The newline in the pattern makes the match cover the number to its end, so extra digits
    // behind `0.25` would fail.
    EXPECT_NE(text.find(std::string("ratio: ") + written + "\n"), std::string::npos) << text;
    auto back = from_yaml<Sample>(text);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    // Exact equality is meant: the digits written must be enough to give back the same double.
    EXPECT_EQ(back->ratio, value);
  }
  auto bare = from_yaml<Sample>("text: t\nratio: 1e21\n");
  ASSERT_TRUE(bare.has_value()) << bare.error().text();
  EXPECT_EQ(bare->ratio, 1e21);
}

}  // namespace
