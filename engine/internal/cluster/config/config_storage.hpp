#pragma once
// What the config map and secret editors share: the key rule, the 1 MiB
// limit of the stored entries, the params of the list and single-object
// methods, and the result of an apply.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "errors/quoted.hpp"
#include "errors/result.hpp"

namespace lumavane::cluster::config {

// Kubernetes refuses config maps and secrets whose entries, keys and values
// together, exceed this; an edit is refused before anything is sent.
inline constexpr std::int64_t kConfigStorageLimit = 1024 * 1024;

// {contextName, namespace} of "configmaps.list" and "secrets.list".
struct ConfigListParams {
  std::string contextName;
  std::string ns;

  template <class V>
  static void members(V& v, ConfigListParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
  }
  template <class C>
  static void checks(C& c, const ConfigListParams& p) {
    c.bounded("contextName", p.contextName);
    c.list_namespace("namespace", p.ns);
  }
};

// {contextName, namespace, name} of the YAML and editor views.
struct ConfigObjectParams {
  std::string contextName;
  std::string ns;
  std::string name;

  template <class V>
  static void members(V& v, ConfigObjectParams& p) {
    v("contextName", p.contextName);
    v("namespace", p.ns);
    v("name", p.name);
  }
  template <class C>
  static void checks(C& c, const ConfigObjectParams& p) {
    c.bounded("contextName", p.contextName);
    c.object_namespace("namespace", p.ns);
    c.name("name", p.name);
  }
};

struct ConfigStorageUpdateResult {
  std::string resourceVersion;

  template <class V>
  static void members(V& v, ConfigStorageUpdateResult& r) {
    v("resourceVersion", r.resourceVersion);
  }
};

// A key of a config map or secret: one or more ASCII letters, digits, '-',
// '.' or '_' (so "." and ".." pass; the API server has the last word).
Status validateConfigStorageKey(std::string_view key);

// Keys appear quoted in the refusals.
using lumavane::quoted;
using lumavane::valid_utf8;

}  // namespace lumavane::cluster::config
