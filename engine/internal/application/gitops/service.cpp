#include "application/gitops/service.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

#include "domain/gitops/apply_check.hpp"
#include "domain/gitops/compare.hpp"
#include "domain/shared/errors.hpp"
#include "domain/shared/text.hpp"
#include "errors/quoted.hpp"
#include "kube/util/yaml_view.hpp"

namespace lumavane::application::gitops {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace status = domain::status;

namespace {

constexpr const char* kSecretExcluded =
    "Secret manifests are excluded from GitOps drift until value redaction is implemented.";

bool isSecret(std::string_view kind) {
  constexpr std::string_view secret = "secret";
  return kind.size() == secret.size() && std::equal(kind.begin(), kind.end(), secret.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

domain::Drift rowOf(const domain::Manifest& m) {
  domain::Drift row;
  row.APIVersion = m.APIVersion;
  row.Kind = m.Kind;
  row.Name = m.Name;
  row.Namespace = m.Namespace;
  row.SourceFile = m.SourceFile;
  return row;
}

std::string errorMessage(const Error& err) {
  auto text = shared::TrimSpace(err.text());
  return text.empty() ? "failed to read the live resource" : text;
}

// The row names the object as it was read: a cluster-scoped object in no
// namespace, whatever its manifest says.
void applyLiveMetadata(domain::Drift& row, const domain::LiveResource& live) {
  if (live.Resource.empty()) return;
  row.Resource = live.Resource;
  row.Namespace = live.Namespace;
}

std::string fieldDiffers(const std::string& path) {
  return "field " + lumavane::quoted(path) + " differs from the live resource";
}

// Whether applying would give the object a new generation: the server saw a
// change of its spec, even where the stored object would come out the same.
bool generationMoved(const bj::object& applied, const bj::object& live) {
  const auto generation = [](const bj::object& o) -> const bj::value* {
    const auto* meta = o.if_contains("metadata");
    return meta && meta->is_object() ? meta->get_object().if_contains("generation") : nullptr;
  };
  const auto* after = generation(applied);
  const auto* before = generation(live);
  return after && before && !domain::valuesEqual(*after, *before);
}

// A row the comparison could not settle alone, waiting for its dry run.
struct Pending {
  std::size_t row;
  bj::object desired;  // as the row shows it
  domain::ApplyCheck check;
  const domain::LiveResource* live;
};

void settle(domain::Drift& row, const Pending& p, const DryRunOutcome& outcome) {
  const auto& live = outcome.live ? *outcome.live : p.live->Object;
  auto changed = [&](std::string message) {
    row.Status = status::changed;
    row.Message = std::move(message);
    row.LiveYAML = kube::yaml_view(bj::value(domain::LiveView(p.desired, live)));
  };
  if (outcome.error) {
    // Unconfirmed, the comparison's own answer stands.
    const auto& field = !p.check.Field.empty() ? p.check.Field : outcome.field;
    return changed(fieldDiffers(field.empty() ? "manifest" : field) +
                   " (the server's dry run of applying the manifest failed: " + errorMessage(*outcome.error) + ")");
  }
  const auto difference = outcome.result ? domain::ServerDifference(*outcome.result, live) : std::string();
  if (outcome.sent && difference.empty() && outcome.result && generationMoved(*outcome.result, live)) {
    // The server counts the manifest as a new spec, then drops a field it
    // does not serve (a feature turned off): kubectl diff shows the new
    // generation, and the field the manifest sets stays missing.
    const auto& field = !p.check.Field.empty() ? p.check.Field : outcome.field;
    return changed(fieldDiffers(field.empty() ? "metadata.generation" : field));
  }
  if (!outcome.sent || difference.empty()) {
    row.Status = status::clean;
    row.Message.clear();
    // What the cluster holds, which lacks any field the server dropped.
    row.LiveYAML = kube::yaml_view(bj::value(domain::LiveView(p.desired, live)));
    return;
  }
  changed(fieldDiffers(difference));
}

// The address of the object a row stands for: the resolved resource where
// the cluster resolved it (so "apps/v1" and "apps/v1beta1", or a namespace
// left out and "default", name one object), else the manifest's own words.
std::string objectKey(const domain::Manifest& m, const LiveRead* read) {
  if (!read || !read->live || read->live->Resource.empty()) return std::string("manifest") + '\0' + m.IdentityKey();
  const auto slash = m.APIVersion.find('/');
  const auto group = slash == std::string::npos ? std::string() : shared::TrimSpace(m.APIVersion.substr(0, slash));
  return std::string("live") + '\0' + group + '\0' + read->live->Resource + '\0' + read->live->Namespace + '\0' +
         shared::TrimSpace(m.Name);
}

}  // namespace

namespace scan_rules {

Result<std::string> normalizePath(const std::string& path) {
  const auto p = shared::TrimSpace(path);
  if (p.empty()) return shared::Validation("path is required");
  if (p.front() != '/') return shared::Validation("path must be an absolute directory path");
  std::vector<std::string_view> parts;
  std::string_view rest(p);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

void sortDrifts(std::vector<domain::Drift>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const domain::Drift& a, const domain::Drift& b) {
    return std::tie(a.SourceFile, a.APIVersion, a.Kind, a.Namespace, a.Name, a.Status) <
           std::tie(b.SourceFile, b.APIVersion, b.Kind, b.Namespace, b.Name, b.Status);
  });
}

domain::Report buildReport(std::string contextName, std::string path, std::chrono::system_clock::time_point now,
                           std::vector<domain::Drift> rows) {
  domain::Report report;
  report.ContextName = std::move(contextName);
  report.Path = std::move(path);
  report.ScannedAt = now;
  report.Total = static_cast<std::int64_t>(rows.size());
  for (const auto& row : rows) {
    if (row.Status == status::clean) {
      ++report.Clean;
    } else if (row.Status == status::changed) {
      ++report.Changed;
    } else if (row.Status == status::missing) {
      ++report.Missing;
    } else {
      ++report.Errors;
    }
  }
  report.Resources = std::move(rows);
  return report;
}

}  // namespace scan_rules

using namespace scan_rules;

asio::awaitable<Result<domain::Report>> Service::async_Scan(CallContext ctx, std::string contextName,
                                                            std::string path) {
  auto root = normalizePath(path);
  if (!root) co_return std::move(root).error();
  auto context = shared::TrimSpace(contextName);
  if (!context.empty()) {
    // A context the kubeconfig does not hold fails the scan, not each row.
    if (auto known = live_->CheckContext(context); !known) co_return std::move(known).error();
  } else {
    auto current = co_await live_->async_CurrentContext(ctx);
    if (!current) co_return std::move(current).error();
    context = shared::TrimSpace(*current);
    if (context.empty()) co_return shared::Validation("contextName is required when no current context is selected");
  }
  auto loaded = source_->Load(ctx, *root);
  if (!loaded) co_return std::move(loaded).error();
  const auto& manifests = loaded->manifests;

  std::vector<domain::Drift> rows;
  rows.reserve(loaded->issues.size() + manifests.size());
  for (auto& issue : loaded->issues) {
    domain::Drift row;
    row.SourceFile = std::move(issue.SourceFile);
    row.Status = status::error;
    row.Message = std::move(issue.Message);
    rows.push_back(std::move(row));
  }
  const auto first = rows.size();  // the manifests' rows follow, in load order
  // Secrets are never read from the cluster, and their content is never shown.
  std::vector<domain::Ref> refs;
  for (const auto& m : manifests) {
    if (isSecret(m.Kind)) continue;
    refs.push_back(m.Ref());
  }
  const auto reads = co_await live_->async_Read(ctx, context, std::move(refs));

  // Every copy of an object is compared on its own; what the comparison
  // leaves open goes to the server.
  static const LiveRead kUnread{std::nullopt, Error("")};
  std::vector<const LiveRead*> readOf(manifests.size(), nullptr);
  std::vector<Pending> pending;
  std::vector<DryRunRequest> requests;
  std::size_t next = 0;
  for (std::size_t i = 0; i < manifests.size(); ++i) {
    const auto& m = manifests[i];
    auto row = rowOf(m);
    if (isSecret(m.Kind)) {
      row.Status = status::error;
      row.Message = kSecretExcluded;
      rows.push_back(std::move(row));
      continue;
    }
    const auto& read = next < reads.size() ? reads[next] : kUnread;
    ++next;
    readOf[i] = &read;
    row.DesiredYAML = m.DesiredYAML;
    if (read.live) applyLiveMetadata(row, *read.live);
    if (read.error) {
      row.Status = status::error;
      row.Message = errorMessage(*read.error);
    } else if (!read.live || !read.live->Found) {
      row.Status = status::missing;
      row.Message = "resource was not found in the cluster";
    } else {
      const auto& live = *read.live;
      auto applied = domain::AppliedObject(m.Desired, live);
      bj::object desired = m.Desired;
      if (live.Namespace.empty() && !m.Namespace.empty()) {
        // Shown as it is compared: without the namespace the server ignores.
        desired["metadata"].as_object().erase("namespace");
        row.DesiredYAML = kube::yaml_view(bj::value(desired));
      }
      auto check = domain::CheckApply(applied, live);
      if (!check.AskServer) {
        row.Status = status::clean;
        row.LiveYAML = row.DesiredYAML;
      } else {
        DryRunRequest request{m.Ref(), std::move(applied), live, check.FieldManager};
        request.ref.Resource = live.Resource;
        request.ref.Namespace = live.Namespace;
        requests.push_back(std::move(request));
        pending.push_back({rows.size(), std::move(desired), std::move(check), &live});
      }
    }
    rows.push_back(std::move(row));
  }
  if (!requests.empty()) {
    const auto count = requests.size();
    auto outcomes = co_await live_->async_DryRun(ctx, context, std::move(requests));
    static const DryRunOutcome kNotRun{false, std::nullopt, std::nullopt, Error("no dry run was made"), ""};
    for (std::size_t i = 0; i < count; ++i) {
      settle(rows[pending[i].row], pending[i], i < outcomes.size() ? outcomes[i] : kNotRun);
    }
  }

  // Each copy says where else its object is written.
  std::map<std::string, std::vector<std::size_t>> copies;
  for (std::size_t i = 0; i < manifests.size(); ++i) copies[objectKey(manifests[i], readOf[i])].push_back(i);
  for (const auto& [key, of] : copies) {
    if (of.size() < 2) continue;
    for (auto i : of) {
      auto& also = rows[first + i].AlsoIn;
      for (auto j : of) {
        const auto& file = manifests[j].SourceFile;
        if (j != i && std::find(also.begin(), also.end(), file) == also.end()) also.push_back(file);
      }
    }
  }
  sortDrifts(rows);
  co_return buildReport(std::move(context), std::move(*root), now_(), std::move(rows));
}

std::shared_ptr<Service> New(std::shared_ptr<ManifestSource> source, std::shared_ptr<LiveReader> live,
                             Service::Clock now) {
  if (!now) now = [] { return std::chrono::system_clock::now(); };
  return std::make_shared<Service>(std::move(source), std::move(live), std::move(now));
}

Status Validate(const std::shared_ptr<Service>& service) {
  if (!service || !service->source() || !service->live()) {
    return Error("gitops service dependencies are not configured");
  }
  return {};
}

}  // namespace lumavane::application::gitops
