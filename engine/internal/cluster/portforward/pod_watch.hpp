#pragma once
// Watches the pod a session forwards to and ends the session when the pod
// has gone (deleted, replaced under its name, or finished). A watch that
// fails is opened again with a growing pause; a cluster that cannot be
// reached does not end the session, since its pod may well still be there.

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "cluster/portforward/session.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::cluster::portforward {

// Runs until the session stops. `uid` "" takes the uid first read.
boost::asio::awaitable<void> async_watch_target_pod(std::shared_ptr<Session> session,
                                                    std::shared_ptr<kube::Client> client, std::string ns,
                                                    std::string pod, std::string uid);

}  // namespace lumavane::cluster::portforward
