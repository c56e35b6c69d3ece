// The memory entry record's reader, writers and order.
#include "records/memory_entry/memory_entry.h"

#include <charconv>
#include <cstdlib>
#include <string>

KORVANE_CODEC_INSTANTIATE(korvane::records::MemoryEntry);

namespace korvane::records {

double Float32Codec::float_as_shortest_double(float v) {
  // The float's own shortest digits read back as a double: 0.7f then writes as
  // 0.7, not as the 0.699999988079071 of its exact widened value.
  char digits[64];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits - 1, v);
  if (error != std::errc()) return static_cast<double>(v);
  *end = '\0';
  return std::strtod(digits, nullptr);
}

std::string serialize_memory_entry(const MemoryEntry& entry) { return codec::to_compact(entry); }

codec::CodecResult<MemoryEntry> parse_memory_entry(std::string_view text) {
  return codec::from_text<MemoryEntry>(text);
}

nlohmann::ordered_json memory_entry_value(const MemoryEntry& entry) {
  return nlohmann::ordered_json::parse(serialize_memory_entry(entry));
}

nlohmann::ordered_json memory_entry_view_value(const MemoryEntry& entry, std::string_view file,
                                               std::string_view category_label) {
  nlohmann::ordered_json value = memory_entry_value(entry);
  value["file"] = std::string(file);
  value["categoryLabel"] = std::string(category_label);
  return value;
}

bool memory_entry_order(const MemoryEntry& a, const MemoryEntry& b) {
  // Comparisons with NaN are false both ways, so NaN ties and the next key decides.
  if (a.importance > b.importance) return true;
  if (b.importance > a.importance) return false;
  return a.created_at > b.created_at;
}

}  // namespace korvane::records
