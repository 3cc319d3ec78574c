#include "application/gitops/service.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "domain/gitops/compare.hpp"
#include "domain/shared/errors.hpp"
#include "domain/shared/text.hpp"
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

void applyLiveMetadata(domain::Drift& row, const domain::LiveResource& live) {
  if (!live.Resource.empty()) row.Resource = live.Resource;
  if (!live.Namespace.empty()) row.Namespace = live.Namespace;
}

domain::Drift compare(const domain::Manifest& m, const LiveRead& read) {
  auto row = rowOf(m);
  row.DesiredYAML = m.DesiredYAML;
  if (read.error) {
    row.Status = status::error;
    row.Message = errorMessage(*read.error);
  } else {
    auto [st, message] = domain::Classify(m.Desired, read.live ? &*read.live : nullptr);
    row.Status = std::move(st);
    row.Message = std::move(message);
    // The live side as far as the manifest speaks of it, so that a diff of
    // the two shows only where they disagree.
    if (read.live && read.live->Found) {
      row.LiveYAML = row.Status == status::clean
                         ? m.DesiredYAML
                         : kube::yaml_view(bj::value(domain::LiveView(m.Desired, read.live->Object)));
    }
  }
  if (read.live) applyLiveMetadata(row, *read.live);
  return row;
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

std::vector<domain::Manifest> deduplicate(std::vector<domain::Manifest> manifests) {
  std::unordered_set<std::string> seen;
  std::vector<domain::Manifest> kept;
  kept.reserve(manifests.size());
  for (auto& m : manifests) {
    if (seen.insert(m.IdentityKey()).second) kept.push_back(std::move(m));
  }
  return kept;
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
  if (context.empty()) {
    auto current = co_await live_->async_CurrentContext(ctx);
    if (!current) co_return std::move(current).error();
    context = shared::TrimSpace(*current);
    if (context.empty()) co_return shared::Validation("contextName is required when no current context is selected");
  }
  auto loaded = source_->Load(ctx, *root);
  if (!loaded) co_return std::move(loaded).error();
  const auto manifests = deduplicate(std::move(loaded->manifests));

  std::vector<domain::Drift> rows;
  rows.reserve(loaded->issues.size() + manifests.size());
  for (auto& issue : loaded->issues) {
    domain::Drift row;
    row.SourceFile = std::move(issue.SourceFile);
    row.Status = status::error;
    row.Message = std::move(issue.Message);
    rows.push_back(std::move(row));
  }
  // Secrets are never read from the cluster, and their content is never shown.
  std::vector<domain::Ref> refs;
  for (const auto& m : manifests) {
    if (isSecret(m.Kind)) continue;
    refs.push_back(m.Ref());
  }
  const auto reads = co_await live_->async_Read(ctx, context, std::move(refs));
  std::size_t next = 0;
  for (const auto& m : manifests) {
    if (isSecret(m.Kind)) {
      auto row = rowOf(m);
      row.Status = status::error;
      row.Message = kSecretExcluded;
      rows.push_back(std::move(row));
      continue;
    }
    static const LiveRead kUnread{std::nullopt, Error("")};
    const auto i = next++;
    rows.push_back(compare(m, i < reads.size() ? reads[i] : kUnread));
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
