#pragma once
// The GitOps drift module's records: the objects a manifest folder describes,
// what could not be read from it, the live side of each object, and the
// report rows of a scan.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace lumavane::domain::gitops {

// The address of one object; Resource stays empty until a cluster resolves it.
struct Ref {
  std::string APIVersion;
  std::string Kind;
  std::string Resource;
  std::string Name;
  std::string Namespace;
};

// One desired object of the manifest folder.
struct Manifest {
  std::string APIVersion;  // trimmed, as are Kind, Name and Namespace
  std::string Kind;
  std::string Name;
  std::string Namespace;   // may be empty
  std::string SourceFile;  // the root as given, then the path inside the tree
  boost::json::object Desired;
  std::string DesiredYAML;

  domain::gitops::Ref Ref() const;
  // API version, kind, namespace and name, trimmed, joined by NUL bytes:
  // equal keys describe the same object.
  std::string IdentityKey() const;
};

// Something below the manifest folder that could not be read.
struct ManifestIssue {
  std::string SourceFile;
  std::string Message;
};

using Status = std::string;
namespace status {
inline constexpr const char* clean = "clean";
inline constexpr const char* changed = "changed";
inline constexpr const char* missing = "missing";
inline constexpr const char* error = "error";  // set by the scan, never by the comparison
}  // namespace status

// The live side of one manifest, as the live reader found it.
struct LiveResource {
  std::string Resource;   // the plural the cluster resolved
  std::string Namespace;  // the namespace read; empty for cluster-scoped kinds
  bool Found = false;
  boost::json::object Object;  // without metadata.managedFields and status
  // The object's metadata.managedFields: how, and by whom, it was written.
  boost::json::array ManagedFields;
};

// One row of a scan report.
struct Drift {
  std::string APIVersion;
  std::string Kind;
  std::string Resource;
  std::string Name;
  std::string Namespace;
  std::string SourceFile;
  gitops::Status Status;
  std::string DesiredYAML;
  std::string LiveYAML;
  std::string Message;
  // The other files that write the same object, each compared on its own.
  std::vector<std::string> AlsoIn;
};

struct Report {
  std::string ContextName;
  std::string Path;
  std::chrono::system_clock::time_point ScannedAt;
  std::int64_t Total = 0;
  std::int64_t Clean = 0;
  std::int64_t Changed = 0;
  std::int64_t Missing = 0;
  std::int64_t Errors = 0;
  std::vector<Drift> Resources;
};

}  // namespace lumavane::domain::gitops
