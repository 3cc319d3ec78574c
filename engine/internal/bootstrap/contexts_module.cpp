#include "bootstrap/contexts_module.hpp"

#include "adapters/inbound/rpc/contexts/handlers.hpp"
#include "adapters/outbound/kubernetes/contexts_adapter.hpp"
#include "application/contexts/service.hpp"

namespace lumavane::bootstrap {

namespace ac = application::contexts;

Status RegisterContextsModule(ipc::Server& server, cluster::Manager* manager, cluster::ResourceWatcherGetter watcher) {
  if (manager == nullptr) return {};
  auto repository = kubernetes::NewContextsAdapter(*manager);
  // Runs on the switching request's task, before its reply is written, so a
  // caller that has the reply can count on the new watches.
  auto observer = std::make_shared<ac::ObserverFunc>(
      [watcher = std::move(watcher)](const CallContext& ctx, const std::string& name) {
        if (!watcher) return;
        if (auto w = watcher()) w->SwitchContext(ctx, name);
      });
  auto service = ac::New(std::move(repository), std::move(observer));
  if (auto valid = ac::Validate(service); !valid) return valid;
  rpc::contexts::RegisterHandlers(server, std::move(service));
  return {};
}

}  // namespace lumavane::bootstrap
