// ULID and UUID v4 generation over the kernel's random source.
#include "base/ids.h"

#include <chrono>

#include "base/ascii_case.h"
#include "base/random_bytes.h"

namespace korvane {
namespace {

constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::uint64_t now_unix_millis() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

std::string format_ulid(std::uint64_t unix_millis, const std::array<std::uint8_t, 10>& random) {
  // 128 bits as two halves: 48 time bits + 16 random bits, then 64 random bits.
  std::uint64_t high = (unix_millis & 0xFFFF'FFFF'FFFFull) << 16 | std::uint64_t{random[0]} << 8 | random[1];
  std::uint64_t low = 0;
  for (int i = 2; i < 10; ++i) low = low << 8 | random[i];
  std::string out(26, '0');
  // 26 characters carry 130 bits: the first one holds two zero bits and the top three.
  for (int i = 25; i >= 0; --i) {
    out[i] = kCrockford[low & 0x1F];
    low = (low >> 5) | (high << 59);
    high >>= 5;
  }
  return out;
}

std::string new_ulid() {
  std::array<std::uint8_t, 10> random;
  fill_random_bytes(random.data(), random.size());
  return format_ulid(now_unix_millis(), random);
}

std::string new_ulid_lower() { return ascii_lower(new_ulid()); }

std::string new_uuid_v4() {
  std::uint8_t bytes[16];
  fill_random_bytes(bytes, sizeof bytes);
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace korvane
