#include "stream/token.hpp"

#include <array>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

namespace lumavane::stream {

namespace {

std::string openssl_error_text() {
  unsigned long code = ERR_get_error();
  if (code == 0) return "random source unavailable";
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

}  // namespace

Result<std::string> generateToken() {
  std::array<unsigned char, token_bytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return Error(openssl_error_text());
  constexpr std::string_view digits = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 0x0f]);
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return token;
}

bool tokens_equal(std::string_view candidate, std::string_view token) {
  if (candidate.empty() || candidate.size() != token.size()) return false;
  return CRYPTO_memcmp(candidate.data(), token.data(), token.size()) == 0;
}

}  // namespace lumavane::stream
