// Record tables: one declaration per record (`Spec<T>`) drives its reader for every source
// and its writer for every output, so each key is spelled once. Value codecs (`Codec<T>`)
// cover strings, booleans, range-checked integers, doubles, optionals, lists, maps, free
// values, enumerations (`EnumSpec<E>`) and nested records.
//
//   template <> struct codec::Spec<Build> {
//     static constexpr std::string_view name = "Build";
//     static inline const auto fields = std::tuple{
//         codec::req("buildId", &Build::build_id),
//         codec::dflt("userRenamed", &Build::user_renamed, false),
//         codec::opt("lastSessionId", &Build::last_session_id)};
//   };
#pragma once

#include <array>
#include <cstddef>
#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/codec_error.h"
#include "base/codec/json_emitter.h"
#include "base/codec/json_text_source.h"
#include "base/codec/json_value_source.h"
#include "base/codec/record_source.h"
#include "base/codec/value_builder.h"

namespace korvane::codec {

// The field table of a record: `name` and `fields` (a tuple of req/opt/dflt/... descriptors).
template <class T>
struct Spec;

// The names of an enumeration's members, in declaration order; member i is E(i).
template <class E>
struct EnumSpec;

// Text-keyed map inside a record: repeated keys keep the last value; written in key order.
template <class V>
using Map = std::map<std::string, V, std::less<>>;

template <class T>
struct Codec;

static_assert(RecordSource<JsonTextSource>);
static_assert(RecordSource<JsonValueSource>);

template <class T>
concept HasSpec = requires {
  Spec<T>::fields;
  Spec<T>::name;
};

// The members of a record that its table does not name, as they came and in their
// order: a newer version's fields, which a rewrite by this one gives back unchanged.
// A record keeps them when its Spec names the member that holds them
// (`static constexpr auto unknown = &T::unknown;`); any other record skips them.
struct UnknownMembers {
  // Where a member stood: before every declared member (kFirst), right after the
  // declared member with this index in the record's table, or after them all (kLast).
  static constexpr std::size_t kFirst = static_cast<std::size_t>(-1);
  static constexpr std::size_t kLast = static_cast<std::size_t>(-2);

  std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
  // For each member, where it stood; a member without an entry here goes after
  // them all. A rewrite puts each back in its place among the declared members,
  // so a file two versions take turns rewriting keeps its line order and a line
  // merge of it meets no needless change. A value tree (keys in byte order) says
  // nothing of where a member stood: its members go after them all.
  std::vector<std::size_t> after;
  bool empty() const { return members.empty(); }
  std::size_t after_of(std::size_t member) const { return member < after.size() ? after[member] : kLast; }
  void keep(std::string name, nlohmann::ordered_json value, std::size_t stood_after) {
    after.resize(members.size(), kLast);
    members.emplace_back(std::move(name), std::move(value));
    after.push_back(stood_after);
  }
  // The same members with the same values, in any order and places: a value tree (sorted
  // keys) gives them back in key order, and it is still the record that was read.
  bool operator==(const UnknownMembers& other) const {
    if (members.size() != other.members.size()) return false;
    const auto by_name = [](const UnknownMembers& kept) {
      nlohmann::json object = nlohmann::json::object();
      for (const auto& [name, value] : kept.members) object[name] = nlohmann::json::parse(value.dump());
      return object;
    };
    return members == other.members || by_name(*this) == by_name(other);
  }
};

template <class T>
concept KeepsUnknownMembers = HasSpec<T> && requires(T& record) {
  { record.*Spec<T>::unknown } -> std::same_as<UnknownMembers&>;
};

template <class E>
concept HasEnumSpec = std::is_enum_v<E> && requires {
  EnumSpec<E>::names;
};

// --- Helpers for error paths -------------------------------------------------------------

inline CodecError prefix_path(CodecError error, std::string_view step) {
  if (error.path.empty()) {
    error.path.assign(step);
  } else if (error.path.front() == '[') {
    error.path.insert(0, step);
  } else {
    error.path.insert(0, ".");
    error.path.insert(0, step);
  }
  return error;
}

inline std::string index_step(std::size_t index) { return "[" + std::to_string(index) + "]"; }

// --- Scalars -----------------------------------------------------------------------------

template <>
struct Codec<std::string> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, std::string& out) {
    return s.read_string(out, "a string");
  }
  template <class Out>
  static void write(Out& out, const std::string& v) {
    out.string(v);
  }
  static bool empty(const std::string& v) { return v.empty(); }
};

template <>
struct Codec<bool> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, bool& out) {
    out = KORVANE_TRY(s.read_bool("a boolean"));
    return {};
  }
  template <class Out>
  static void write(Out& out, bool v) {
    out.boolean(v);
  }
};

template <class I>
struct IntegerName;
template <>
struct IntegerName<std::uint8_t> {
  static constexpr std::string_view value = "u8";
};
template <>
struct IntegerName<std::uint16_t> {
  static constexpr std::string_view value = "u16";
};
template <>
struct IntegerName<std::uint32_t> {
  static constexpr std::string_view value = "u32";
};
template <>
struct IntegerName<std::uint64_t> {
  static constexpr std::string_view value = "u64";
};
template <>
struct IntegerName<std::int32_t> {
  static constexpr std::string_view value = "i32";
};
template <>
struct IntegerName<std::int64_t> {
  static constexpr std::string_view value = "i64";
};

// Integers: no fraction or exponent, within the type's range ("invalid value: integer `-1`,
// expected u32"; "invalid type: floating point `1.0`, expected u32").
template <class I>
requires requires { IntegerName<I>::value; }
struct Codec<I> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, I& out) {
    constexpr std::string_view what = IntegerName<I>::value;
    const Number n = KORVANE_TRY(s.read_number(what));
    switch (n.type) {
      case Number::Type::Unsigned:
        if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
          out = static_cast<I>(n.u);
          return {};
        }
        return codec_fail(s.error(invalid_value(n.found(), what)));
      case Number::Type::Signed:
        if constexpr (std::is_signed_v<I>) {
          if (n.i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
            out = static_cast<I>(n.i);
            return {};
          }
        }
        return codec_fail(s.error(invalid_value(n.found(), what)));
      case Number::Type::Float: break;
    }
    return codec_fail(s.error(invalid_type(n.found(), what)));
  }
  template <class Out>
  static void write(Out& out, I v) {
    if constexpr (std::is_signed_v<I>) {
      out.integer(v);
    } else {
      out.unsigned_integer(v);
    }
  }
};

template <>
struct Codec<double> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, double& out) {
    const Number n = KORVANE_TRY(s.read_number("f64"));
    switch (n.type) {
      case Number::Type::Unsigned: out = static_cast<double>(n.u); break;
      case Number::Type::Signed: out = static_cast<double>(n.i); break;
      case Number::Type::Float: out = n.f; break;
    }
    return {};
  }
  template <class Out>
  static void write(Out& out, double v) {
    out.floating(v);
  }
};

// A 32-bit float, read from any JSON number and named "f32" in its refusals.
template <>
struct Codec<float> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, float& out) {
    const Number n = KORVANE_TRY(s.read_number("f32"));
    switch (n.type) {
      case Number::Type::Unsigned: out = static_cast<float>(n.u); break;
      case Number::Type::Signed: out = static_cast<float>(n.i); break;
      case Number::Type::Float: out = static_cast<float>(n.f); break;
    }
    return {};
  }
  template <class Out>
  static void write(Out& out, float v) {
    out.floating(static_cast<double>(v));
  }
};

// A free value, held as it came (objects in byte order of keys).
template <>
struct Codec<nlohmann::json> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, nlohmann::json& out) {
    out = KORVANE_TRY(s.read_free());
    return {};
  }
  template <class Out>
  static void write(Out& out, const nlohmann::json& v) {
    out.value(v);
  }
  static bool empty(const nlohmann::json& v) { return v.is_null() || (v.is_structured() && v.empty()); }
};

// A free value whose objects keep the order their members were put in: a value
// that holds records written in declared order (MCP results holding tool entries).
template <>
struct Codec<nlohmann::ordered_json> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, nlohmann::ordered_json& out) {
    out = nlohmann::ordered_json(KORVANE_TRY(s.read_free()));
    return {};
  }
  template <class Out>
  static void write(Out& out, const nlohmann::ordered_json& v) {
    out.value(v);
  }
  static bool empty(const nlohmann::ordered_json& v) { return v.is_null() || (v.is_structured() && v.empty()); }
};

// --- Containers --------------------------------------------------------------------------

template <class T>
concept HasEmpty = requires(const T& v) {
  Codec<T>::empty(v);
};

template <class T>
bool is_empty_value(const T& v) {
  if constexpr (HasEmpty<T>) {
    return Codec<T>::empty(v);
  } else {
    return false;
  }
}

// Missing or null: absent.
template <class T>
struct Codec<std::optional<T>> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, std::optional<T>& out) {
    if (KORVANE_TRY(s.take_null())) {
      out.reset();
      return {};
    }
    T value{};
    KORVANE_TRY(Codec<T>::read(s, value));
    out = std::move(value);
    return {};
  }
  template <class Out>
  static void write(Out& out, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(out, *v);
    } else {
      out.null();
    }
  }
  static bool empty(const std::optional<T>& v) { return !v || is_empty_value(*v); }
};

template <class T>
struct Codec<std::vector<T>> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, std::vector<T>& out) {
    typename S::Cursor cursor;
    KORVANE_TRY(s.enter(kAcceptArray, "a sequence", cursor));
    out.clear();
    while (KORVANE_TRY(s.next_element(cursor))) {
      T item{};
      if (auto r = Codec<T>::read(s, item); !r) {
        return codec_fail(prefix_path(std::move(r).error(), index_step(out.size())));
      }
      out.push_back(std::move(item));
    }
    return s.leave_array(cursor);
  }
  template <class Out>
  static void write(Out& out, const std::vector<T>& v) {
    out.begin_array();
    for (const auto& item : v) Codec<T>::write(out, item);
    out.end_array();
  }
  static bool empty(const std::vector<T>& v) { return v.empty(); }
};

template <class V>
struct Codec<Map<V>> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, Map<V>& out) {
    typename S::Cursor cursor;
    KORVANE_TRY(s.enter(kAcceptObject, "a map", cursor));
    out.clear();
    for (;;) {
      const auto key = KORVANE_TRY(s.next_key(cursor));
      if (!key) break;
      std::string name(*key);
      KORVANE_TRY(s.colon());
      V value{};
      if (auto r = Codec<V>::read(s, value); !r) {
        return codec_fail(prefix_path(std::move(r).error(), name));
      }
      out.insert_or_assign(std::move(name), std::move(value));
    }
    return s.leave_object(cursor);
  }
  template <class Out>
  static void write(Out& out, const Map<V>& v) {
    out.begin_object();
    for (const auto& [name, value] : v) {
      out.key(name);
      Codec<V>::write(out, value);
    }
    out.end_object();
  }
  static bool empty(const Map<V>& v) { return v.empty(); }
};

// --- Enumerations ------------------------------------------------------------------------

template <HasEnumSpec E>
constexpr std::string_view enum_name(E value) {
  return EnumSpec<E>::names[static_cast<std::size_t>(value)];
}

template <HasEnumSpec E>
constexpr std::optional<E> enum_from_name(std::string_view text) {
  const auto& names = EnumSpec<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// A member is its exact name as a string; the single-key object form {"name":null} is read too.
template <HasEnumSpec E>
struct Codec<E> {
  template <RecordSource S>
  static CodecResult<void> read(S& s, E& out) {
    const auto& names = EnumSpec<E>::names;
    const std::size_t index =
        KORVANE_TRY(s.read_variant(std::span<const std::string_view>(names.data(), names.size())));
    out = static_cast<E>(index);
    return {};
  }
  template <class Out>
  static void write(Out& out, E v) {
    out.string(enum_name(v));
  }
};

// --- Field descriptors -------------------------------------------------------------------

enum class Presence {
  Required,         // must be present; null is an error unless the value kind takes it
  Optional,         // missing or null: absent (member is std::optional)
  Defaulted,        // missing: the default; null is an error
  NullableDefault,  // missing or null: the default
};

enum class Write {
  Always,        // written; an absent optional as null
  OmitIfAbsent,  // left out when absent
  NullIfAbsent,  // written as null when absent
  OmitIfEmpty,   // left out when absent or empty (text, list, map)
};

// Whether the array form of a record may end before this field.
enum class ArrayEnd { Inherit, MayEnd, MustHave };

struct NoDefault {};

template <class T, class M, class C = Codec<M>, class D = NoDefault>
struct Field {
  using Record = T;
  using Member = M;
  using ValueCodec = C;

  std::string_view key;
  M T::*member;
  Presence presence;
  Write write;
  D default_value;
  ArrayEnd array_end = ArrayEnd::Inherit;
  std::array<std::string_view, 3> aliases{};
  std::size_t alias_count = 0;

  // A second spelling accepted on reading (never written).
  Field alias(std::string_view other) const {
    Field f = *this;
    f.aliases.at(f.alias_count++) = other;
    return f;
  }
  Field written(Write how) const {
    Field f = *this;
    f.write = how;
    return f;
  }
  // The array form may end before this field (it then takes its default or is absent).
  Field may_end_array() const {
    Field f = *this;
    f.array_end = ArrayEnd::MayEnd;
    return f;
  }
  // The array form must hold this field even though the object form defaults it.
  Field required_in_array() const {
    Field f = *this;
    f.array_end = ArrayEnd::MustHave;
    return f;
  }
  template <class Other>
  Field<T, M, Other, D> with_codec() const {
    return {key, member, presence, write, default_value, array_end, aliases, alias_count};
  }

  bool matches(std::string_view name) const {
    if (name == key) return true;
    for (std::size_t i = 0; i < alias_count; ++i) {
      if (name == aliases[i]) return true;
    }
    return false;
  }
  bool array_may_end() const {
    if (array_end != ArrayEnd::Inherit) return array_end == ArrayEnd::MayEnd;
    return presence == Presence::Defaulted || presence == Presence::NullableDefault;
  }
  M make_default() const {
    if constexpr (std::is_same_v<D, NoDefault>) {
      return M{};
    } else if constexpr (std::is_invocable_r_v<M, const D&>) {
      return default_value();
    } else {
      return M(default_value);
    }
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A required key.
template <class T, class M>
Field<T, M> req(std::string_view key, M T::*member) {
  return {key, member, Presence::Required, Write::Always, {}};
}

// An optional key (missing or null: absent), left out on writing when absent by default.
template <class T, class M>
requires IsOptional<M>::value Field<T, M> opt(std::string_view key, M T::*member, Write write = Write::OmitIfAbsent) {
  return {key, member, Presence::Optional, write, {}};
}

// A key that takes a default when missing (a value, or a function computed at read time);
// null is an error.
template <class T, class M, class D = NoDefault>
Field<T, M, Codec<M>, D> dflt(std::string_view key, M T::*member, D value = {}, Write write = Write::Always) {
  return {key, member, Presence::Defaulted, write, std::move(value)};
}

// A key that takes its default when missing or null.
template <class T, class M, class D = NoDefault>
Field<T, M, Codec<M>, D> nullable_dflt(std::string_view key, M T::*member, D value = {}, Write write = Write::Always) {
  return {key, member, Presence::NullableDefault, write, std::move(value)};
}

// --- Records -----------------------------------------------------------------------------

template <HasSpec T>
struct Codec<T> {
  using Fields = std::remove_cvref_t<decltype(Spec<T>::fields)>;
  static constexpr std::size_t kCount = std::tuple_size_v<Fields>;
  static_assert(kCount <= 64, "a record table holds at most 64 fields");
  static constexpr std::size_t kNone = kCount;

  static const std::string& what() {
    static const std::string words = struct_words(Spec<T>::name);
    return words;
  }

  static std::size_t field_index(std::string_view name) {
    std::size_t index = kNone;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((index == kNone && std::get<I>(Spec<T>::fields).matches(name) ? (void)(index = I) : void()), ...);
    }
    (std::make_index_sequence<kCount>{});
    return index;
  }

  template <std::size_t I>
  static std::string_view key_of() {
    return std::get<I>(Spec<T>::fields).key;
  }

  static std::string_view key_at(std::size_t index) {
    std::string_view key;
    [&]<std::size_t... I>(std::index_sequence<I...>) { ((index == I ? (void)(key = key_of<I>()) : void()), ...); }
    (std::make_index_sequence<kCount>{});
    return key;
  }

  template <class F, RecordSource S>
  static CodecResult<void> read_field(S& s, const F& f, T& out) {
    using M = typename F::Member;
    using C = typename F::ValueCodec;
    M& slot = out.*f.member;
    if (f.presence == Presence::NullableDefault && KORVANE_TRY(s.take_null())) {
      slot = f.make_default();
      return {};
    }
    return C::read(s, slot);
  }

  template <class F>
  static void fill_missing(const F& f, T& out) {
    out.*f.member = f.make_default();
  }

  template <RecordSource S>
  static CodecResult<void> read_field_at(S& s, std::size_t index, T& out) {
    CodecResult<void> result;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((index == I ? (void)(result = read_field(s, std::get<I>(Spec<T>::fields), out)) : void()), ...);
    }
    (std::make_index_sequence<kCount>{});
    return result;
  }

  template <RecordSource S>
  static CodecResult<void> read_object(S& s, typename S::Cursor& cursor, T& out) {
    std::uint64_t seen = 0;
    std::size_t last_declared = UnknownMembers::kFirst;
    for (;;) {
      const auto key = KORVANE_TRY(s.next_key(cursor));
      if (!key) break;
      const std::size_t index = field_index(*key);
      if (index == kNone) {
        if constexpr (KeepsUnknownMembers<T>) {
          std::string name(*key);  // the key's text lasts only until the source moves on
          KORVANE_TRY(s.colon());
          (out.*Spec<T>::unknown)
              .keep(std::move(name), KORVANE_TRY(s.read_unknown()),
                    s.keeps_key_order() ? last_declared : UnknownMembers::kLast);
        } else {
          KORVANE_TRY(s.colon());
          KORVANE_TRY(s.skip());
        }
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << index;
      if (seen & bit) return codec_fail(s.object_error(cursor, duplicate_field(key_at(index))));
      seen |= bit;
      last_declared = index;
      KORVANE_TRY(s.colon());
      if (auto r = read_field_at(s, index, out); !r) {
        return codec_fail(prefix_path(std::move(r).error(), key_at(index)));
      }
    }
    // Keys not met, in declaration order: the first required one fails.
    std::optional<std::string_view> missing;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if (missing || (seen & (std::uint64_t{1} << I))) return;
            const auto& f = std::get<I>(Spec<T>::fields);
            if (f.presence == Presence::Required) {
              missing = f.key;
            } else {
              fill_missing(f, out);
            }
          }(),
          ...);
    }
    (std::make_index_sequence<kCount>{});
    if (missing) return codec_fail(s.object_error(cursor, missing_field(*missing)));
    return s.leave_object(cursor);
  }

  template <RecordSource S>
  static CodecResult<void> read_array(S& s, typename S::Cursor& cursor, T& out) {
    bool ended = false;
    CodecResult<void> result;
    auto step = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) -> bool {
      const auto& f = std::get<I>(Spec<T>::fields);
      if (!ended) {
        auto more = s.next_element(cursor);
        if (!more) {
          result = codec_fail(std::move(more).error());
          return false;
        }
        ended = !*more;
      }
      if (!ended) {
        result = read_field(s, f, out);
        if (!result) {
          result = codec_fail(prefix_path(std::move(result).error(), index_step(I)));
          return false;
        }
        return true;
      }
      if (f.array_may_end()) {
        fill_missing(f, out);
        return true;
      }
      result = codec_fail(s.array_error(cursor, invalid_length(I, Spec<T>::name, kCount)));
      return false;
    };
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (step(std::integral_constant<std::size_t, I>{}) && ...);
    }
    (std::make_index_sequence<kCount>{});
    if (!ok) return result;
    return s.leave_record_array(cursor);
  }

  template <RecordSource S>
  static CodecResult<void> read(S& s, T& out) {
    typename S::Cursor cursor;
    const Kind kind = KORVANE_TRY(s.enter(kAcceptObject | kAcceptArray, what(), cursor));
    if (kind == Kind::Object) return read_object(s, cursor, out);
    return read_array(s, cursor, out);
  }

  template <class F, class Out>
  static void write_field(Out& out, const F& f, const T& v) {
    using M = typename F::Member;
    using C = typename F::ValueCodec;
    const M& value = v.*f.member;
    if constexpr (IsOptional<M>::value) {
      if (!value && f.write == Write::OmitIfAbsent) return;
    }
    if (f.write == Write::OmitIfEmpty && is_empty_value(value)) return;
    out.key(f.key);
    C::write(out, value);
  }

  template <class Out>
  static void write(Out& out, const T& v) {
    out.begin_object();
    write_fields(out, v);
    out.end_object();
  }

  // The declared members in table order, each member kept from reading where
  // it came: before the first, after the declared member it followed, or last.
  template <class Out>
  static void write_fields(Out& out, const T& v) {
    write_unknown_after(out, v, UnknownMembers::kFirst);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((write_field(out, std::get<I>(Spec<T>::fields), v), write_unknown_after(out, v, I)), ...);
    }
    (std::make_index_sequence<kCount>{});
    write_unknown_after(out, v, UnknownMembers::kLast);
  }

  template <class Out>
  static void write_unknown_after(Out& out, const T& v, std::size_t declared) {
    if constexpr (KeepsUnknownMembers<T>) {
      const UnknownMembers& kept = v.*Spec<T>::unknown;
      for (std::size_t at = 0; at < kept.members.size(); ++at) {
        if (kept.after_of(at) != declared) continue;
        out.key(kept.members[at].first);
        out.value(kept.members[at].second);
      }
    }
  }
};

// --- Entry points ------------------------------------------------------------------------

// The whole text holds exactly one T, with only white space around it.
template <class T>
CodecResult<T> from_text(std::string_view text) {
  try {
    JsonTextSource source(text);
    T value{};
    KORVANE_TRY(Codec<T>::read(source, value));
    KORVANE_TRY(source.finish());
    return value;
  } catch (const std::exception& e) {
    return codec_fail(CodecError{e.what(), std::nullopt, {}});
  }
}

// A T from a value tree (command and tool arguments): the same messages, no position.
template <class T>
CodecResult<T> from_value(const nlohmann::json& value) {
  try {
    JsonValueSource source(value);
    T out{};
    KORVANE_TRY(Codec<T>::read(source, out));
    return out;
  } catch (const std::exception& e) {
    return codec_fail(CodecError{e.what(), std::nullopt, {}});
  }
}

template <class T>
std::string to_json_text(const T& value, Layout layout) {
  JsonEmitter emitter(layout);
  Codec<T>::write(emitter, value);
  return emitter.take();
}

template <class T>
std::string to_compact(const T& value) {
  return to_json_text(value, Layout::Compact);
}

// Two-space indent, ": " after keys, no final line break.
template <class T>
std::string to_pretty(const T& value) {
  return to_json_text(value, Layout::Pretty);
}

// The value-tree form (objects keyed in byte order), e.g. for tool results and events.
template <class T>
nlohmann::json to_value(const T& value) {
  ValueBuilder builder;
  Codec<T>::write(builder, value);
  return builder.take();
}

// The value-tree form with the members of records in declared order, to place a
// record inside a larger ordered value.
template <class T>
nlohmann::ordered_json to_ordered_value(const T& value) {
  return nlohmann::ordered_json::parse(to_compact(value));
}

}  // namespace korvane::codec

// A large record that many files read or write has its entry points compiled once, in its
// own .cpp: its header names KORVANE_CODEC_EXTERN(T) after its Spec and the .cpp
// KORVANE_CODEC_INSTANTIATE(T); other files then call them instead of compiling the
// whole reader and writer again. Both at global scope.
#define KORVANE_CODEC_ENTRY_POINTS(prefix, T)                                                            \
  prefix template ::korvane::codec::CodecResult<T> korvane::codec::from_text<T>(std::string_view);       \
  prefix template ::korvane::codec::CodecResult<T> korvane::codec::from_value<T>(const nlohmann::json&); \
  prefix template std::string korvane::codec::to_json_text<T>(const T&, ::korvane::codec::Layout);       \
  prefix template nlohmann::json korvane::codec::to_value<T>(const T&)
#define KORVANE_CODEC_EXTERN(T) KORVANE_CODEC_ENTRY_POINTS(extern, T)
#define KORVANE_CODEC_INSTANTIATE(T) KORVANE_CODEC_ENTRY_POINTS(, T)
