// Fresh unique ids: ULIDs (time-sortable) and random UUIDs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvane {

// 26 characters of Crockford base 32, upper case: 48 bits of Unix time in
// milliseconds, then 80 random bits. Ids of different milliseconds sort by time.
std::string new_ulid();

// new_ulid() in lower case, the form of session and request ids.
std::string new_ulid_lower();

// The text form of a ULID from its parts (the time is cut to its low 48 bits).
std::string format_ulid(std::uint64_t unix_millis, const std::array<std::uint8_t, 10>& random);

// A random (version 4, variant 1) UUID, 36 characters, lower-case and hyphenated.
std::string new_uuid_v4();

}  // namespace korvane
