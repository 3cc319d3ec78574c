/*
 * Encodes and decodes base64 with OpenSSL's block functions, which work on groups of 3 bytes and 4
 * characters; the code around them sizes the buffers and handles padding and white space.
 */
#include "kube/kubeconfig/base64.hpp"

#include <openssl/evp.h>

namespace lumavane::kube::kubeconfig {

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of 3 bytes: 4 bytes give 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact.push_back(c);
  }
  // One leftover character holds 6 bits, too few for a byte.
  if (compact.size() % 4 == 1) return std::nullopt;
  while (compact.size() % 4 != 0) compact.push_back('=');
  std::size_t padding = 0;
  while (padding < 2 && padding < compact.size() && compact[compact.size() - 1 - padding] == '=') ++padding;
  // Padding belongs only at the very end.
  if (compact.find('=') < compact.size() - padding) return std::nullopt;
  std::string out(compact.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(compact.data()), static_cast<int>(compact.size()));
  if (n < 0) return std::nullopt;
  // OpenSSL counts padding as zero bytes: "QQ" is padded to "QQ==", decodes to 3 bytes and loses
  // 2, leaving "A".
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace lumavane::kube::kubeconfig
