#pragma once
// The diagnosis service: checks the request, collects the pod's evidence and
// analyses it.

#include <memory>
#include <string>

#include "application/diagnosis/ports.hpp"
#include "domain/diagnosis/analyzer.hpp"

namespace lumavane::application::diagnosis {

class Service {
 public:
  explicit Service(std::shared_ptr<EvidenceCollector> collector) : collector_(std::move(collector)) {}

  // Namespace and pod name are trimmed and required; the context name is
  // passed on as it came.
  boost::asio::awaitable<Result<domain::Result>> async_Diagnose(CallContext ctx, std::string contextName,
                                                                std::string ns, std::string podName);

  const std::shared_ptr<EvidenceCollector>& collector() const { return collector_; }

 private:
  std::shared_ptr<EvidenceCollector> collector_;
};

std::shared_ptr<Service> New(std::shared_ptr<EvidenceCollector> collector);

// Fails when the service or its collector is missing.
Status Validate(const std::shared_ptr<Service>& service);

}  // namespace lumavane::application::diagnosis
