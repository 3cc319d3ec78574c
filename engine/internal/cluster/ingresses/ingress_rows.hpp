#pragma once
// The rows of Ingresses and the certificate check of their TLS entries: the
// pure parts (an object to a row, a backend to its texts, the bytes of a
// tls.crt entry to a certificate status), apart from the Secret reads.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "cluster/rows/row_fields.hpp"
#include "json/decode.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::cluster::ingresses {

namespace bj = boost::json;

struct IngressPathSummary {
  std::string host;
  std::string path;
  std::string pathType;
  std::string serviceName;
  std::string servicePort;

  template <class V>
  static void members(V& v, IngressPathSummary& p) {
    v("host", p.host, json::omit_empty);
    v("path", p.path);
    v("pathType", p.pathType);
    v("serviceName", p.serviceName, json::omit_empty);
    v("servicePort", p.servicePort, json::omit_empty);
  }
};

// The outcome of one Secret check; copied one to one into a TLS row.
struct TlsInspection {
  std::string status;
  std::string subject;
  std::string issuer;
  std::string notBefore;
  std::string notAfter;
  std::vector<std::string> dnsNames;
  std::string message;
};

struct IngressTLSSummary {
  std::vector<std::string> hosts;
  std::string secretName;
  TlsInspection check;

  template <class V>
  static void members(V& v, IngressTLSSummary& t) {
    v("hosts", t.hosts);
    v("secretName", t.secretName, json::omit_empty);
    v("status", t.check.status);
    v("subject", t.check.subject, json::omit_empty);
    v("issuer", t.check.issuer, json::omit_empty);
    v("notBefore", t.check.notBefore, json::omit_empty);
    v("notAfter", t.check.notAfter, json::omit_empty);
    v("dnsNames", t.check.dnsNames, json::omit_empty);
    v("message", t.check.message, json::omit_empty);
  }
};

struct IngressSummary {
  rows::ObjectMeta meta;
  std::string className;
  std::string status;
  std::vector<std::string> hosts;
  std::vector<std::string> addresses;
  std::vector<IngressPathSummary> paths;
  std::vector<IngressTLSSummary> tls;
  std::string defaultBackend;

  template <class V>
  static void members(V& v, IngressSummary& s) {
    v("name", s.meta.name);
    v("namespace", s.meta.ns);
    v("className", s.className, json::omit_empty);
    v("status", s.status);
    v("hosts", s.hosts);
    v("addresses", s.addresses);
    v("paths", s.paths);
    v("tls", s.tls);
    v("defaultBackend", s.defaultBackend, json::omit_empty);
    rows::trailing_meta_members(v, s.meta);
  }
};

// The row of one Ingress; its TLS rows carry only hosts and secretName.
IngressSummary convertIngressToSummary(const bj::value& ingress, kube::TimePoint now);

// (name, port) of a backend: `service` and `resource` are the backend's
// members of those names, or null.
std::pair<std::string, std::string> formatIngressBackend(const bj::value* service, const bj::value* resource);

// The first PEM block of `text` (whatever its label) as its bytes; none when
// no block decodes.
std::optional<std::string> first_pem_block(std::string_view text);

// The check of the bytes of a tls.crt entry at `now`: "Invalid" with its
// message, or the certificate's status and fields.
TlsInspection inspect_certificate(std::string_view tls_crt, kube::TimePoint now);

}  // namespace lumavane::cluster::ingresses
