#pragma once
// The interface files built into the program, Brotli-compressed, in a table
// sorted by path. The table itself is generated at build time.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumavane::framework {

struct EmbeddedFile {
  std::string_view path;  // as requested, beginning with "/"
  std::string_view mime;
  const unsigned char* body;  // Brotli stream; identical files share one
  std::size_t body_size;
  std::size_t size;  // decompressed
  // Hash sources ('sha256-...') of the page's inline scripts, in document order.
  std::span<const std::string_view> script_hashes;
};

// Defined by the generated source linked into the program.
std::span<const EmbeddedFile> embedded_files();

// The file for a request path: the path itself, then with ".html", then with
// "/index.html", and finally "/index.html" (a path with no file gets the app).
const EmbeddedFile* find_asset(std::span<const EmbeddedFile> files, std::string_view request_path);

std::optional<std::string> decompress(const EmbeddedFile& file);

// "%20" and friends decoded; an invalid escape stays as it is.
std::string percent_decode(std::string_view path);

}  // namespace lumavane::framework
