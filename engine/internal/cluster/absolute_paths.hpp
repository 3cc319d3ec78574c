#pragma once
// An imported copy lives in the data directory, where the source file's
// relative paths would point elsewhere: before it is written, certificate,
// key and token files and an exec plugin's command (when it names a path,
// not a program to look up) are made absolute against the directory of the
// file each entry came from.

#include "kube/kubeconfig/config.hpp"

namespace lumavane::cluster {

namespace kubeconfig = kube::kubeconfig;

void make_paths_absolute(kubeconfig::Cluster& cluster);
void make_paths_absolute(kubeconfig::AuthInfo& user);
void make_paths_absolute(kubeconfig::Config& config);

}  // namespace lumavane::cluster
