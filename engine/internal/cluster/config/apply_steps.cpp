/*
 * Edits a stored object as one read, check and write pass. The object read is changed in place and
 * sent back whole, so fields the editor does not handle are kept. Each step needs the one before
 * it, and a failure ahead of the last update leaves the stored object as it was.
 */
#include "cluster/config/apply_steps.hpp"

#include "cluster/summary/fields.hpp"
#include "domain/shared/errors.hpp"

namespace lumavane::cluster::config {

namespace asio = boost::asio;
namespace bj = boost::json;

Error get_failed(Error cause, StoredKind kind, const std::string& name) {
  return Error::wrap(std::move(cause), "failed to get " + std::string(kind.word) + " " + name);
}

asio::awaitable<Result<ConfigStorageUpdateResult>> async_apply_entries(Manager& manager, CallContext ctx,
                                                                       StoredKind kind, ApplyTarget target,
                                                                       SetEntries set_entries) {
  auto client = manager.GetClientForContext(target.contextName);
  if (!client) co_return std::move(client).error();
  const auto path = object_path(kind, target.ns, target.name);
  auto current = co_await client->client->async_get(ctx, path);
  if (!current) co_return get_failed(std::move(current).error(), kind, target.name);
  const std::string title(kind.title);
  // Checked ahead of the version, so a stale edit of an immutable object is told that it is
  // immutable, not to reload.
  if (summary::bool_at(*current, {"immutable"})) co_return Error(title + " " + target.name + " is immutable");
  // An empty version would let the update overwrite whatever is stored.
  if (target.resourceVersion.empty() ||
      target.resourceVersion != summary::string_at(*current, {"metadata", "resourceVersion"})) {
    // An editor that loaded version 100 gets this conflict once the object stands at 105.
    co_return shared::NewError(shared::kind::conflict,
                               title + " " + target.name + " was modified by another user; reload and try again");
  }
  // Points into `current`, so what set_entries changes is what both updates send; not to be used
  // after the move below.
  auto* object = current->if_object();
  if (!object) co_return Error("the " + std::string(kind.word) + " " + target.name + " read is not a JSON object");
  if (auto set = set_entries(*object); !set) co_return std::move(set).error();
  if (auto* metadata = object->if_contains("metadata"); metadata && metadata->is_object()) {
    // The server keeps this record of field ownership itself, so it is not sent back.
    metadata->get_object().erase("managedFields");
  }

  // What the dry run answers is not used: the real update sends the same object.
  kube::WriteOptions dry_run{true, std::string(kFieldManager)};
  // Not moved here, since the real update needs the object again.
  auto checked = co_await client->client->async_update(ctx, path, *current, dry_run);
  if (!checked) co_return Error::wrap(std::move(checked).error(), title + " dry-run failed");
  // Named, not a temporary of the co_await: GCC destroys those twice.
  kube::WriteOptions for_real{false, std::string(kFieldManager)};
  auto updated = co_await client->client->async_update(ctx, path, std::move(*current), for_real);
  if (!updated) {
    co_return Error::wrap(std::move(updated).error(), "failed to update " + std::string(kind.word) + " " + target.name);
  }
  // The editor must send this new version with its next apply; the one it held before would now be
  // refused as stale.
  co_return ConfigStorageUpdateResult{summary::string_at(*updated, {"metadata", "resourceVersion"})};
}

}  // namespace lumavane::cluster::config
