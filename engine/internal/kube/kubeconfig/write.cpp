/*
 * Renders a Config as YAML and puts it on disk through a temporary file. to_yaml lays the Config
 * over the raw document it was read from, so top-level members it does not know survive.
 * write_file writes that text under a locked temporary name and renames it over the target. The
 * lock ties it to remove_abandoned_write, which deletes only a file whose lock it can take;
 * is_write_leftover recognises such names.
 */
#include "kube/kubeconfig/write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "kube/kubeconfig/member_codec.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::kube::kubeconfig {

namespace {

// What a configuration built in memory starts from.
bj::object published_form() {
  return bj::object{{"apiVersion", "v1"},      {"kind", "Config"},        {"preferences", bj::object{}},
                    {"clusters", bj::array{}}, {"contexts", bj::array{}}, {"current-context", ""},
                    {"users", bj::array{}}};
}

// Items keep the order of the original list, and new entries follow, sorted by name: an original
// b, a with entries a, b, c gives b, a, c.
template <class Entry>
void write_named_list(bj::object& out, const bj::object& raw, std::string_view key, std::string_view inner,
                      const std::map<std::string, Entry>& entries) {
  const bj::value* original = raw.if_contains(key);
  bj::array items;
  std::set<std::string> written;
  if (original && original->is_array()) {
    for (const auto& item : original->get_array()) {
      const auto* obj = item.if_object();
      const auto* name = obj ? obj->if_contains("name") : nullptr;
      std::string n = name && name->is_string() ? std::string(name->get_string()) : std::string();
      auto it = entries.find(n);
      if (it == entries.end() || !written.insert(n).second) continue;
      // Copying the item keeps its other members; just the inner record is replaced.
      bj::object kept = *obj;
      kept[inner] = codec::write_record(it->second);
      items.push_back(std::move(kept));
    }
  }
  for (const auto& [name, entry] : entries) {
    if (written.count(name)) continue;
    items.push_back(bj::object{{"name", name}, {inner, codec::write_record(entry)}});
  }
  // The output began as a copy of raw, so an equal list is already in place.
  if (original && *original == bj::value(items)) return;
  // No empty list is added where the document had none; a list whose entries were all removed is
  // still written, as empty.
  if (items.empty() && (!original || original->is_null())) return;
  out[key] = std::move(items);
}

Error system_error(std::string what) {
  return Error::wrap(Error::from_code(std::error_code(errno, std::generic_category())), std::move(what));
}

}  // namespace

std::string to_yaml(const Config& config) {
  Config effective = config;
  if (effective.raw.empty()) effective.raw = published_form();
  const bj::object& raw = effective.raw;

  bj::object out = raw;
  codec::MemberWriter writer(out, raw);
  Config::members(writer, std::as_const(effective));
  write_named_list(out, raw, "clusters", "cluster", effective.clusters);
  write_named_list(out, raw, "users", "user", effective.auth_infos);
  write_named_list(out, raw, "contexts", "context", effective.contexts);
  return yaml_view(out);
}

namespace {
constexpr std::string_view temp_infix = ".tmp-";
constexpr std::size_t temp_suffix_size = 6;  // mkstemp's XXXXXX
}  // namespace

// The shortest match has 13 characters: a dot, one of the name, 5 of the infix and 6 of the
// suffix. In .config.tmp-a1B2c3, 18 long, the infix is looked for at 18 - 6 - 5 = 7.
bool is_write_leftover(std::string_view name) {
  if (name.size() < 1 + 1 + temp_infix.size() + temp_suffix_size || name.front() != '.') return false;
  return name.substr(name.size() - temp_suffix_size - temp_infix.size(), temp_infix.size()) == temp_infix;
}

namespace {

// mkstemp, then an exclusive lock held until the descriptor closes. A
// clean-up may remove the file between the two; the write then starts over
// under a new name.
int open_locked_temp(std::string& pattern) {
  const std::string original = pattern;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // mkstemp fills in the X's in place, so each attempt needs the pattern restored.
    pattern = original;
    int fd = mkstemp(pattern.data());
    if (fd < 0) return -1;
    struct stat st {};
    // A link count of zero means the name was removed before this lock was gained.
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    const int saved = errno;
    close(fd);
    unlink(pattern.c_str());
    errno = saved == 0 ? ENOENT : saved;
  }
  return -1;
}

}  // namespace

bool remove_abandoned_write(const std::string& path) {
  // A writer still at work holds the lock, so the non-blocking flock below fails and its file
  // stays.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {};
  struct stat named {};
  // The name must still be the file locked, not one made after it was opened.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
      lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
    removed = unlink(path.c_str()) == 0;
  }
  close(fd);
  return removed;
}

Status write_file(const Config& config, const std::string& path) {
  std::string text = to_yaml(config);
  std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  // Placed in the target's own directory, so the rename stays within one file system and replaces
  // the old file in one step.
  std::string temp =
      (dir / ("." + target.filename().string() + std::string(temp_infix) + std::string(temp_suffix_size, 'X')))
          .string();
  int fd = open_locked_temp(temp);
  if (fd < 0) return system_error("create temporary file for " + path);
  auto fail = [&](const char* what) {
    Error e = system_error(std::string(what) + " " + temp);
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    return e;
  };
  if (fchmod(fd, 0600) != 0) return fail("chmod");
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  // Synced before the rename, so that the target name does not reach the disk ahead of its
  // contents.
  if (fsync(fd) != 0) return fail("sync");
  // Renamed while still locked, so a clean-up never takes it for abandoned.
  if (std::rename(temp.c_str(), path.c_str()) != 0) return fail("rename");
  // The temporary name is gone by now, so there is nothing left for fail to unlink.
  if (close(fd) != 0) return system_error("close " + path);
  return {};
}

}  // namespace lumavane::kube::kubeconfig
