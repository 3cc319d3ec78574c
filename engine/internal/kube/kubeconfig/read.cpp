/*
 * Turns kubeconfig text or a file into a Config. load_file checks and reads the bytes, then hands
 * them to parse, which makes one JSON tree from JSON or YAML and fills the Config from it.
 * Top-level members come first, then the three named lists, and the origin is set on the entries
 * last. The first failure ends the work, so a caller gets a whole Config or an error.
 */
#include "kube/kubeconfig/read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <boost/json/parse.hpp>

#include "kube/kubeconfig/member_codec.hpp"
#include "kube/util/yaml_to_json.hpp"

namespace lumavane::kube::kubeconfig {

namespace {

std::string too_large(std::size_t size) {
  return std::to_string(size) + " bytes; a kubeconfig is read only up to " + std::to_string(max_kubeconfig_bytes) +
         " bytes (8 MiB)";
}

Result<bj::value> parse_document(std::string_view text) {
  // JSON is read as JSON (exact numbers and escapes); a flow-style YAML
  // mapping also starts with "{", so a text JSON refuses is read as YAML.
  auto first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '{') {
    boost::system::error_code ec;
    bj::value v = bj::parse(text, ec);
    if (!ec) return v;
  }
  // The JSON error is dropped here, so a text both parsers refuse is reported with the YAML one.
  return yaml_to_json(text);
}

// Reads one of the named lists ("clusters" with items {name, cluster}, ...).
template <class Entry>
Status read_named_list(const bj::object& doc, std::string_view key, std::string_view inner,
                       std::map<std::string, Entry>& out) {
  const bj::value* list = doc.if_contains(key);
  if (!list || list->is_null()) return {};
  if (!list->is_array()) return Error("member \"" + std::string(key) + "\" must be a list");
  std::size_t i = 0;
  for (const auto& item : list->get_array()) {
    // The index is used before it moves on, so the first item is reported as clusters[0].
    std::string where = std::string(key) + "[" + std::to_string(i++) + "]";
    if (!item.is_object()) return Error(where + " must be a mapping");
    const auto& obj = item.get_object();
    // A missing or null name stays empty, so two unnamed items collide as duplicates below.
    std::string name;
    if (const auto* n = obj.if_contains("name"); n && !n->is_null()) {
      if (auto st = codec::read_value(*n, name, where + ".name"); !st) return st;
    }
    // An item without a body still gives an entry, holding the defaults.
    Entry entry;
    if (const auto* body = obj.if_contains(inner); body && !body->is_null()) {
      if (!body->is_object()) return Error("member \"" + where + "." + std::string(inner) + "\" must be a mapping");
      if (auto st = codec::read_record(body->get_object(), entry, where + "." + std::string(inner)); !st) return st;
    }
    if (!out.emplace(name, std::move(entry)).second) {
      return Error("duplicate name \"" + name + "\" in \"" + std::string(key) + "\"");
    }
  }
  return {};
}

}  // namespace

Result<Config> parse(std::string_view text, const std::string& origin) {
  if (text.size() > max_kubeconfig_bytes) return Error("the kubeconfig text is " + too_large(text.size()));
  auto doc = parse_document(text);
  if (!doc) return doc.error();
  Config config;
  if (doc->is_null()) return config;
  if (!doc->is_object()) return Error("a kubeconfig must be a mapping");
  const auto& obj = doc->get_object();

  codec::MemberReader reader(obj, "");
  Config::members(reader, config);
  if (auto st = reader.status(); !st) return st.error();
  // An absent kind or version is accepted; only a different one is refused.
  if (!config.kind.empty() && config.kind != "Config") return Error("kind \"" + config.kind + "\" is not a kubeconfig");
  if (!config.api_version.empty() && config.api_version != "v1") {
    return Error("kubeconfig version \"" + config.api_version + "\" is not supported");
  }
  if (auto st = read_named_list(obj, "clusters", "cluster", config.clusters); !st) return st.error();
  if (auto st = read_named_list(obj, "users", "user", config.auth_infos); !st) return st.error();
  // Counted before the list is read, so no context entries are built for a list of 10,001. A
  // member that is not a list falls through to read_named_list, which reports it.
  if (const auto* contexts = obj.if_contains("contexts"); contexts && contexts->is_array()) {
    if (const auto n = contexts->get_array().size(); n > max_kubeconfig_contexts) {
      return Error("the kubeconfig holds " + std::to_string(n) + " contexts; at most " +
                   std::to_string(max_kubeconfig_contexts) + " are read");
    }
  }
  if (auto st = read_named_list(obj, "contexts", "context", config.contexts); !st) return st.error();
  // The whole document is kept, members unknown to Config included, since to_yaml starts its
  // output from raw.
  config.raw = obj;

  for (auto& [name, c] : config.clusters) c.origin = origin;
  for (auto& [name, u] : config.auth_infos) u.origin = origin;
  for (auto& [name, c] : config.contexts) c.origin = origin;
  return config;
}

namespace {

// Closes the descriptor on each way out of load_file. A copy would close it a second time, so keep
// one owner.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<Config> load_file(const std::string& path) {
  // Reads errno when called, so it must run right after the call that failed.
  auto system_error = [&](const char* what) {
    return Error::wrap(Error::from_code(std::error_code(errno, std::generic_category())), what + (" " + path));
  };
  // Without O_NONBLOCK the open of a pipe waits for a writer that may never come.
  Fd in{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (in.fd < 0) return system_error("open");
  struct stat st {};
  // Asking the open descriptor, not the path, means the file checked is the file read.
  if (::fstat(in.fd, &st) != 0) return system_error("stat");
  if (!S_ISREG(st.st_mode)) {
    const char* what = S_ISDIR(st.st_mode)    ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a pipe"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                                              : "a device";
    return Error("'" + path + "' is " + what + ", not a regular file: only regular kubeconfig files are read");
  }
  // Refused from the reported size, before the buffer of over 8 MiB is allocated.
  if (static_cast<std::uintmax_t>(st.st_size) > max_kubeconfig_bytes) {
    return Error("'" + path + "' is " + too_large(static_cast<std::size_t>(st.st_size)));
  }
  // The file may grow while it is read: one byte past the limit is enough to tell.
  std::string text;
  text.resize(max_kubeconfig_bytes + 1);
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so the loop goes on until the end of the file or a
  // full buffer of 8,388,609 bytes.
  while (got < text.size()) {
    auto n = ::read(in.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error("read");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > max_kubeconfig_bytes) return Error("'" + path + "' is more than " + too_large(max_kubeconfig_bytes));
  text.resize(got);
  return parse(text, path);
}

}  // namespace lumavane::kube::kubeconfig
