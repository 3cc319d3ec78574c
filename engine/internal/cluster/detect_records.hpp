#pragma once
// Records of the detection of kubeconfig files outside the store.

#include <string>
#include <vector>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

namespace lumavane::cluster {

struct DetectedContextInfo {
  std::string contextName;
  std::string clusterName;
  std::string server;
  std::string user;
  std::string provider;
  std::string authType;
  std::string filePath;  // cleaned
  std::string fileName;
  bool isImported = false;  // the store already knows the server
};

struct DetectSystemConfigsResult {
  std::vector<std::string> discoveredFiles;   // search order; null when none
  std::vector<DetectedContextInfo> contexts;  // by contextName; null when none
};

void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const DetectedContextInfo& i);
void tag_invoke(boost::json::value_from_tag, boost::json::value& out, const DetectSystemConfigsResult& r);

}  // namespace lumavane::cluster
