#include "embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace lumavane::framework {

namespace {

const EmbeddedFile* exact(std::span<const EmbeddedFile> files, std::string_view path) {
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const EmbeddedFile* find_asset(std::span<const EmbeddedFile> files, std::string_view request_path) {
  const std::string path(request_path);
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")})
    if (const auto* file = exact(files, candidate)) return file;
  return nullptr;
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t decoded = out.size();
  if (BrotliDecoderDecompress(file.body_size, file.body, &decoded, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != file.size)
    return std::nullopt;
  return out;
}

std::string percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

}  // namespace lumavane::framework
