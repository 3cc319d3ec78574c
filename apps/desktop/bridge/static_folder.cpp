/*
 * Reads an exported site into memory once, as a table of compressed files sorted by path. load
 * walks the folder, compresses each regular file and hashes the inline scripts of HTML pages. The
 * table's entries point into records that the same folder owns.
 */
#include "static_folder.hpp"

#include "content_types.hpp"
#include "page_scripts.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace lumavane::bridge {

namespace fs = std::filesystem;

namespace {

// Fast settings: the table is rebuilt at every start of the bridge.
constexpr int brotli_quality = 4;

// An empty file sets the fail bit of content, not of in, so it still counts as read.
bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  out = std::move(content).str();
  return static_cast<bool>(in) || in.eof();
}

bool compress(const std::string& raw, std::string& out) {
  std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  // Brotli gives 0 when the bound does not fit in size_t.
  if (size == 0) size = raw.size() + 1024;
  out.resize(size);
  // size goes in as the room in out and comes back as the bytes written, hence the second resize.
  if (!BrotliEncoderCompress(brotli_quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const uint8_t*>(raw.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return false;
  out.resize(size);
  return true;
}

}  // namespace

StaticFolder StaticFolder::load(const fs::path& root, std::string& error) {
  StaticFolder folder;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = "no interface folder at " + root.string();
    return folder;
  }
  // A failed step sets ec and ends the loop; the check after it then drops the partial table.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // Only regular files inside the folder; links are not followed out of it.
    if (it->symlink_status().type() != fs::file_type::regular) continue;
    Stored entry;
    // "docs/index.html" under the root becomes "/docs/index.html", the form of a request path.
    entry.path = "/" + fs::relative(it->path(), root).generic_string();
    entry.mime = tools::mime_for(it->path());
    std::string raw;
    if (!read_file(it->path(), raw) || !compress(raw, entry.body)) {
      error = "cannot read " + it->path().string();
      return StaticFolder{};
    }
    if (entry.mime.starts_with("text/html")) {
      for (std::string_view script : tools::inline_scripts(raw)) entry.hashes.push_back(tools::csp_hash_source(script));
    }
    // Pointers are taken only after the move into stored_, since moving a short string changes
    // where its text lies. Stored records must stay in place from here on.
    Stored& kept = folder.stored_.emplace_back(std::move(entry));
    kept.hash_views.assign(kept.hashes.begin(), kept.hashes.end());
    folder.files_.push_back(framework::EmbeddedFile{kept.path, kept.mime,
                                                    reinterpret_cast<const unsigned char*>(kept.body.data()),
                                                    kept.body.size(), raw.size(), kept.hash_views});
  }
  if (ec) {
    error = "cannot list " + root.string() + ": " + ec.message();
    return StaticFolder{};
  }
  // Directory order is unspecified. Sorting moves the entries alone, so their pointers into
  // stored_ stay valid.
  std::sort(folder.files_.begin(), folder.files_.end(),
            [](const framework::EmbeddedFile& a, const framework::EmbeddedFile& b) { return a.path < b.path; });
  return folder;
}

}  // namespace lumavane::bridge
