#include "adapters/outbound/filesystem/manifest_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "domain/shared/errors.hpp"
#include "errors/quoted.hpp"

namespace lumavane::filesystem {

namespace fs = std::filesystem;
using application::gitops::LoadedManifests;
using namespace manifest_rules;

namespace manifest_rules {

bool shouldSkipDirectory(std::string_view name) { return name == "node_modules" || name.starts_with('.'); }

bool isManifestFile(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return ext == ".yaml" || ext == ".yml";
}

}  // namespace manifest_rules

namespace {

struct Entry {
  std::string name;
  fs::file_type type;
};

struct Frame {
  fs::path dir;
  std::string shown;  // the directory as the issues name it
  std::vector<Entry> entries;
  std::size_t next = 0;
};

std::string join(const std::string& dir, const std::string& name) {
  return dir.ends_with('/') ? dir + name : dir + "/" + name;
}

// The entries of `dir` in byte order of their names, typed without
// following symbolic links.
Result<std::vector<Entry>> listDirectory(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Error(ec.message());
  std::vector<Entry> out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return Error(ec.message());
    std::error_code type_ec;
    const auto status = it->symlink_status(type_ec);
    out.push_back({it->path().filename().string(), type_ec ? fs::file_type::unknown : status.type()});
  }
  if (ec) return Error(ec.message());
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

bool inside(const fs::path& canonical_root, const fs::path& target) {
  const auto& root = canonical_root.native();
  const auto& t = target.native();
  if (root == "/") return true;
  return t.size() > root.size() && t.starts_with(root) && t[root.size()] == '/';
}

class Walk {
 public:
  Walk(const CallContext& ctx, ManifestLimits limits, fs::path canonical_root)
      : ctx_(ctx), limits_(limits), canonical_root_(std::move(canonical_root)) {}

  // A file the walk met with a manifest name; `type` as the listing saw it.
  // Fails only when the call ends.
  Status file(const fs::path& path, const std::string& shown, fs::file_type type) {
    if (type == fs::file_type::symlink) {
      std::error_code ec;
      auto target = fs::canonical(path, ec);
      if (ec) return issue(shown, "skipped: unable to resolve symbolic link: " + ec.message());
      if (!inside(canonical_root_, target))
        return issue(shown, "skipped: symbolic link points outside the manifest folder");
      std::error_code st_ec;
      type = fs::symlink_status(target, st_ec).type();
      if (st_ec) return issue(shown, "unable to read file: " + st_ec.message());
      return read(target, shown, type);
    }
    return read(path, shown, type);
  }

  void note(const std::string& shown, std::string message) { out.issues.push_back({shown, std::move(message)}); }
  Status issue(const std::string& shown, std::string message) {
    note(shown, std::move(message));
    return {};
  }

  LoadedManifests out;

 private:
  // Never opens anything but a regular file, and checks again on the open
  // descriptor: the entry may have been swapped for a FIFO meanwhile.
  Status read(const fs::path& path, const std::string& shown, fs::file_type type) {
    if (type != fs::file_type::regular) return issue(shown, "skipped: not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return issue(shown, "unable to read file: " + std::string(std::strerror(errno)));
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return issue(shown, "unable to read file: " + std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return issue(shown, "skipped: not a regular file");
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > limits_.max_file_bytes) return tooLarge(shown);
    if (total_ + size > limits_.max_total_bytes) return overTotal(shown);
    // One byte past the cap tells a file that grew since fstat.
    std::string text(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limits_.max_file_bytes) + 1), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
      const auto n = ::read(fd, text.data() + have, text.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return issue(shown, "unable to read file: " + std::string(std::strerror(errno)));
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
      if (have == text.size() && have <= limits_.max_file_bytes)
        text.resize(std::min<std::uintmax_t>(have * 2, limits_.max_file_bytes + 1));
    }
    if (have > limits_.max_file_bytes) return tooLarge(shown);
    if (total_ + have > limits_.max_total_bytes) return overTotal(shown);
    total_ += have;
    text.resize(have);
    return loadText(ctx_, text, shown, out);
  }

  Status tooLarge(const std::string& shown) {
    return issue(shown, "skipped: file is larger than " + std::to_string(limits_.max_file_bytes) + " bytes");
  }
  Status overTotal(const std::string& shown) {
    return issue(shown,
                 "skipped: manifest files exceed " + std::to_string(limits_.max_total_bytes) + " bytes in total");
  }

  const CallContext& ctx_;
  ManifestLimits limits_;
  fs::path canonical_root_;
  std::uintmax_t total_ = 0;
};

}  // namespace

Result<LoadedManifests> ManifestSource::Load(CallContext ctx, const std::string& root) {
  if (auto ended = ctx.err()) return *ended;
  std::error_code ec;
  const auto root_status = fs::status(root, ec);
  if (ec) {
    return shared::NewError(shared::kind::invalid, "unable to read manifest path " + lumavane::quoted(root),
                            Error(ec.message()));
  }
  if (!fs::is_directory(root_status)) {
    return shared::Validation("manifest path " + lumavane::quoted(root) + " is not a directory");
  }
  auto canonical_root = fs::canonical(root, ec);
  if (ec) {
    return shared::NewError(shared::kind::invalid, "unable to read manifest path " + lumavane::quoted(root),
                            Error(ec.message()));
  }

  Walk walk(ctx, limits_, canonical_root);
  std::vector<Frame> stack;
  auto enter = [&](fs::path dir, std::string shown) {
    auto entries = listDirectory(dir);
    if (!entries) {
      walk.note(shown, entries.error().text());
      return;
    }
    stack.push_back({std::move(dir), std::move(shown), std::move(*entries), 0});
  };
  enter(root, root);
  while (!stack.empty()) {
    if (auto ended = ctx.err()) return *ended;
    auto& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const auto entry = top.entries[top.next++];
    auto path = top.dir / entry.name;
    auto shown = join(top.shown, entry.name);
    if (entry.type == fs::file_type::directory) {
      if (!shouldSkipDirectory(entry.name)) enter(std::move(path), std::move(shown));  // `top` may dangle now
      continue;
    }
    if (isManifestFile(entry.name)) {
      if (auto st = walk.file(path, shown, entry.type); !st) return st.error();
    }
  }
  return std::move(walk.out);
}

std::shared_ptr<ManifestSource> NewManifestSource(ManifestLimits limits) {
  return std::make_shared<ManifestSource>(limits);
}

}  // namespace lumavane::filesystem
