// The two shapes of suggested-tasks.json, each read from the text itself.
#include "records/suggested_tasks/suggested_tasks.h"

#include "base/codec/json_text_source.h"

namespace korvane::records {

namespace {

using codec::JsonTextSource;

// Only an object: the record's array form is not a shape of this file.
CodecResult<std::vector<SuggestedTaskSpec>> read_wrapped(std::string_view text) {
  JsonTextSource source(text);
  JsonTextSource::Cursor cursor;
  using Codec = codec::Codec<WrappedSuggestedTasks>;
  KORVANE_TRY(source.enter(codec::kAcceptObject, Codec::what(), cursor));
  WrappedSuggestedTasks wrapped;
  KORVANE_TRY(Codec::read_object(source, cursor, wrapped));
  KORVANE_TRY(source.finish());
  return std::move(wrapped.tasks);
}

}  // namespace

Result<std::vector<SuggestedTaskSpec>> read_suggested_tasks_file(std::string_view text) {
  try {
    // A text that is not one well-formed JSON value fails as such, not as a shape mismatch.
    JsonTextSource check(text);
    auto well_formed = check.skip();
    if (well_formed) well_formed = check.finish();
    if (!well_formed) return fail(well_formed.error().text());

    if (auto wrapped = read_wrapped(text)) return std::move(*wrapped);
    if (auto bare = codec::from_text<std::vector<SuggestedTaskSpec>>(text)) return std::move(*bare);
  } catch (const std::exception&) {
    // Allocation failures count as a mismatch of both shapes.
  }
  return fail(codec::untagged(kSuggestedTasksFileName));
}

}  // namespace korvane::records
