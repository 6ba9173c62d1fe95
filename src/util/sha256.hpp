#pragma once
// SHA-256 (FIPS 180-4) and base64 (RFC 4648), for the hashes a Content-Security-Policy names
// its allowed inline texts by.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The 32-byte SHA-256 digest of the bytes.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// The bytes in base64 with padding, as a CSP source of the form 'sha256-…' writes a digest.
std::string base64(std::string_view bytes);

}  // namespace vorn
