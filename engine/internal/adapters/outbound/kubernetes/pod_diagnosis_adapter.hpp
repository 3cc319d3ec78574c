#pragma once
// The pod diagnosis' evidence collector over the cluster manager: the pod
// first, then its events, its usage and the logs of the containers that
// need them, side by side. Only a pod that cannot be read fails the call;
// the other pieces come back empty or with their error in the snapshot.

#include "application/diagnosis/ports.hpp"

namespace lumavane::cluster {
class Manager;
}

namespace lumavane::kubernetes {

class PodDiagnosisAdapter : public application::diagnosis::EvidenceCollector {
 public:
  explicit PodDiagnosisAdapter(cluster::Manager& manager) : manager_(&manager) {}

  boost::asio::awaitable<Result<std::optional<domain::diagnosis::Snapshot>>> async_Collect(
      CallContext ctx, application::diagnosis::Params params) override;

 private:
  cluster::Manager* manager_;  // borrowed; lives until the engine exits
};

std::shared_ptr<PodDiagnosisAdapter> NewPodDiagnosisAdapter(cluster::Manager& manager);

}  // namespace lumavane::kubernetes
