#include "stream/manager_access/manager_cluster_access.hpp"

namespace lumavane::stream {

namespace {

class ManagerClusterAccess final : public ClusterAccess {
 public:
  explicit ManagerClusterAccess(cluster::Manager& manager) : manager_(manager) {}

  // The context's configuration, as its API client uses it; the stream
  // client drops the per-request limit and is the stream's own.
  Result<std::shared_ptr<kube::StreamClient>> stream_client(const std::string& context,
                                                            boost::asio::any_io_executor executor) override {
    auto found = manager_.GetClientForContext(context);
    if (!found) return found.error();
    return kube::StreamClient::create(std::move(executor), found->config);
  }

 private:
  cluster::Manager& manager_;
};

}  // namespace

std::shared_ptr<ClusterAccess> manager_cluster_access(cluster::Manager& manager) {
  return std::make_shared<ManagerClusterAccess>(manager);
}

}  // namespace lumavane::stream
