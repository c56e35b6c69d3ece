// One item of the project memory (`MemoryEntry`), as one compact JSON line of
// entries.jsonl and as the reply of the single-entry memory commands; its list
// form `MemoryEntryView` (the entry plus `file` and `categoryLabel`); and the
// order in which the listing and the markdown views show entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"

namespace korvane::records {

struct MemoryEntry {
  std::string id;
  std::string category;
  std::string summary;
  std::string content;
  float importance = 0.5f;
  std::string source_task_id;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> last_used_at;
  std::uint32_t use_count = 0;
  bool archived = false;
  std::optional<std::string> supersedes;
  std::optional<std::string> superseded_by;
  std::uint32_t helpful_count = 0;
  std::uint32_t noise_count = 0;
  std::uint32_t misleading_count = 0;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const MemoryEntry&) const = default;
};

// A 32-bit float written in its own shortest form (0.7 stays 0.7, 1 is 1.0) and
// read from any JSON number, rounded to the nearest float.
struct Float32Codec {
  template <codec::RecordSource S>
  static codec::CodecResult<void> read(S& s, float& out) {
    double wide = 0;
    KORVANE_TRY(codec::Codec<double>::read(s, wide));
    out = static_cast<float>(wide);
    return {};
  }
  template <class Out>
  static void write(Out& out, float v) {
    out.floating(float_as_shortest_double(v));
  }
  // The double whose shortest decimal form is the float's shortest form.
  static double float_as_shortest_double(float v);
};

// Compact JSON, one line, no line break.
std::string serialize_memory_entry(const MemoryEntry& entry);
// One JSON text (a line of entries.jsonl) to an entry; the reader's first error
// ("missing field `summary`", "duplicate field `id`", "trailing characters", ...).
codec::CodecResult<MemoryEntry> parse_memory_entry(std::string_view text);
// The entry's value tree with its members in record order, for tool and command replies.
nlohmann::ordered_json memory_entry_value(const MemoryEntry& entry);
// The listing element: the entry's members, then `file` and `categoryLabel`.
nlohmann::ordered_json memory_entry_view_value(const MemoryEntry& entry, std::string_view file,
                                               std::string_view category_label);

// Higher importance first, then the later `createdAt` (bytewise); NaN ties. For a stable sort.
bool memory_entry_order(const MemoryEntry& a, const MemoryEntry& b);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::MemoryEntry> {
  using R = records::MemoryEntry;
  static constexpr std::string_view name = "MemoryEntry";
  static constexpr auto unknown = &records::MemoryEntry::unknown;
  static inline const auto fields = std::tuple{
      req("id", &R::id),
      req("category", &R::category),
      req("summary", &R::summary),
      req("content", &R::content),
      req("importance", &R::importance).with_codec<records::Float32Codec>(),
      req("sourceTaskId", &R::source_task_id),
      req("createdAt", &R::created_at),
      req("updatedAt", &R::updated_at),
      opt("lastUsedAt", &R::last_used_at),
      dflt("useCount", &R::use_count, std::uint32_t{0}),
      dflt("archived", &R::archived, false),
      opt("supersedes", &R::supersedes),
      opt("supersededBy", &R::superseded_by),
      dflt("helpfulCount", &R::helpful_count, std::uint32_t{0}),
      dflt("noiseCount", &R::noise_count, std::uint32_t{0}),
      dflt("misleadingCount", &R::misleading_count, std::uint32_t{0}),
  };
};

}  // namespace korvane::codec

KORVANE_CODEC_EXTERN(korvane::records::MemoryEntry);
