// Fuzz target of the YAML record reader and the task front matter: whatever the bytes,
// nothing may crash; a header that reads must survive writing and reading back unchanged,
// and a document rewritten with its own front matter must come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/codec/record.h"
#include "records/front_matter/front_matter_document.h"
#include "records/front_matter/task_document.h"
#include "records/front_matter/task_frontmatter.h"
#include "records/yaml_record/yaml_record.h"

namespace fuzz {

// Mixes required, optional, defaulted, list, map and self-nested fields, so one type exercises
// many shapes of the record reader. The defaulted equality compares every member, which
// check_record relies on.
struct Entry {
  std::string name;
  std::optional<std::string> note;
  std::uint64_t count = 0;
  std::int32_t delta = 0;
  bool flag = false;
  std::vector<std::string> tags;
  korvane::codec::Map<std::string> labels;
  std::optional<std::vector<Entry>> children;
  bool operator==(const Entry&) const = default;
};

}  // namespace fuzz

// Must stand before the first use of the codec with Entry. A new Entry member has to be listed
// here too: left out, it would keep its default on both sides and the round trip would not notice.
template <>
struct korvane::codec::Spec<fuzz::Entry> {
  static constexpr std::string_view name = "Entry";
  static inline const auto fields = std::tuple{
      req("name", &fuzz::Entry::name),
      opt("note", &fuzz::Entry::note, Write::NullIfAbsent),
      dflt("count", &fuzz::Entry::count, std::uint64_t{0}),
      dflt("delta", &fuzz::Entry::delta, std::int32_t{0}),
      dflt("flag", &fuzz::Entry::flag, false),
      dflt("tags", &fuzz::Entry::tags),
      dflt("labels", &fuzz::Entry::labels),
      opt("children", &fuzz::Entry::children),
  };
};

namespace {

using namespace korvane::records;

// Aborting is what makes the fuzzer report the input as a crash. As it never returns, callers may
// dereference their result right after the check.
[[noreturn]] void broken(const char* what, std::string_view text) {
  std::fprintf(stderr, "invariant broken: %s\ninput (%zu bytes)\n", what, text.size());
  std::abort();
}

// Input that does not parse is no failure. The input's own layout may differ from the written
// form, so text is compared only between the first and second writing.
void check_header(std::string_view text) {
  const auto wrapper = parse_task_frontmatter_yaml(text);
  if (!wrapper) return;
  const std::string written = serialize_frontmatter_wrapper(*wrapper);
  const auto back = parse_task_frontmatter_yaml(written);
  if (!back) broken("written front matter did not read", text);
  if (!(*back == *wrapper)) broken("front matter round trip", text);
  if (serialize_frontmatter_wrapper(*back) != written) broken("front matter text is not stable", text);
}

// Rewriting with unchanged front matter must keep the exact bytes. Composing builds a new document
// from its parts, so there only the front matter, body and title read back are compared.
void check_document(std::string_view text) {
  const auto document = parse_task_frontmatter(text);
  if (!document) return;
  const auto same = rewrite_task_frontmatter(text, document->frontmatter);
  if (!same || *same != text) broken("unchanged rewrite changed the document", text);
  const std::string composed = compose_task_document(document->frontmatter, document->separator, document->body);
  const auto again = parse_task_frontmatter(composed);
  if (!again) broken("composed document did not read", text);
  if (!(again->frontmatter == document->frontmatter) || again->body != document->body ||
      again->title != document->title) {
    broken("composed document round trip", text);
  }
}

// Compares values only; the written text may differ from the input.
void check_record(std::string_view text) {
  const auto entry = from_yaml<fuzz::Entry>(text);
  if (!entry) return;
  const std::string written = to_yaml(*entry);
  const auto back = from_yaml<fuzz::Entry>(written);
  if (!back) broken("written record did not read", text);
  if (!(*back == *entry)) broken("record round trip", text);
}

// These have no inverse to compare with, so the check is just that they return on arbitrary input.
void check_cutting(std::string_view text) {
  (void)split_backlog_document(text);
  (void)frontmatter_value(text, "model:");
  (void)lens_head(text);
}

}  // namespace

// Each check gets the raw bytes, and one rejecting them does not skip the rest. The text may be
// empty and has no terminating zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_header(text);
  check_document(text);
  check_record(text);
  check_cutting(text);
  return 0;
}
