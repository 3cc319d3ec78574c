#pragma once
// Where kubeconfig files are looked for outside the store, in order.

#include <string>
#include <vector>

namespace lumavane::cluster {

// The environment the search reads; empty means unset.
struct SearchEnvironment {
  std::string home;
  std::string kubeconfig;  // KUBECONFIG, ":"-separated
  std::string userprofile;
  std::string allusersprofile;
  std::string programdata;
  std::vector<std::string> system_files;  // fixed paths of common installers
};

// The process's environment and the fixed system paths.
SearchEnvironment search_environment_from_process();

// The candidate paths, unfiltered: `.kube/config` and `.kube/kubeconfig` of
// the home directory and every other file of that `.kube` folder, then the
// KUBECONFIG entries, the Windows profile places and the system files.
std::vector<std::string> system_search_list(const SearchEnvironment& env);

// Lexically cleaned, without a trailing separator.
std::string clean_path(const std::string& path);

}  // namespace lumavane::cluster
