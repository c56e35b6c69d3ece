// JSON-lines files of records: each line read with the record's table; lines that do not
// read as the record are skipped like unparseable ones.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/codec/json_lines.h"
#include "base/codec/record.h"

namespace korvane::codec {

template <class T>
std::vector<T> records_from_json_lines(std::string_view text, const SkippedLine& skipped = {}) {
  std::vector<T> records;
  for (const auto& line : json_lines_of(text)) {
    auto record = from_text<T>(line.text);
    if (record) {
      records.push_back(std::move(*record));
    } else if (skipped) {
      skipped(line.number, record.error());
    }
  }
  return records;
}

template <class T>
Result<std::vector<T>> read_record_lines(const std::filesystem::path& file, const SkippedLine& skipped = {}) {
  const std::string text = KORVANE_TRY(read_json_lines_text(file));
  return records_from_json_lines<T>(text, skipped);
}

}  // namespace korvane::codec
