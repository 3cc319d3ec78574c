/*
 * Turns Ingress objects, given as parsed JSON, into flat summary rows, and judges the certificate
 * in the text of a tls.crt entry. The two jobs share no state. convertIngressToSummary walks the
 * object and leaves a field empty or at a default where a member is missing; inspect_certificate
 * takes the first usable PEM block, parses it with OpenSSL and turns names and times into text.
 * Input it cannot read comes back as a result with status Invalid and a message. The caller passes
 * in the current time.
 */
#include "cluster/ingresses/ingress_rows.hpp"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

#include "cluster/summary/fields.hpp"
#include "kube/util/base64.hpp"

namespace lumavane::cluster::ingresses {

namespace {

using summary::array_at;
using summary::field;
using summary::string_at;

// Read only when spec.ingressClassName is empty.
constexpr std::string_view kClassAnnotation = "kubernetes.io/ingress.class";
// A certificate that ends sooner than this is about to expire.
constexpr auto kExpiringWithin = std::chrono::seconds(2'592'000);

std::string trimmed(std::string_view s) {
  // A fixed set of characters: std::isspace depends on the locale and is undefined for negative
  // char values.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

void add_host(std::vector<std::string>& hosts, std::string host) {
  // Keeps the order in which hosts were first seen. An empty host, from a rule that names none, is
  // not listed.
  if (host.empty() || std::find(hosts.begin(), hosts.end(), host) != hosts.end()) return;
  hosts.push_back(std::move(host));
}

std::vector<std::string> strings_of(const bj::array* a) {
  std::vector<std::string> out;
  if (!a) return out;
  for (const auto& s : *a) {
    // Elements that are not strings are skipped, not turned into empty ones.
    if (const auto* text = s.if_string()) out.emplace_back(*text);
  }
  return out;
}

// The object at `name` of `v`, or null (also for a member of another type).
const bj::value* object_member(const bj::value& v, std::string_view name) {
  const auto* member = field(v, {name});
  return member && member->is_object() ? member : nullptr;
}

}  // namespace

std::pair<std::string, std::string> formatIngressBackend(const bj::value* service, const bj::value* resource) {
  // A service wins over a resource when a backend has both.
  if (service) {
    std::string port = string_at(*service, {"port", "name"});
    if (port.empty()) {
      // The port's name wins over its number, and 0 counts as no number: "http" with 80 gives
      // "http", 80 alone gives "80".
      if (const auto number = summary::int_at(*service, {"port", "number"}); number != 0) port = std::to_string(number);
    }
    return {string_at(*service, {"name"}), std::move(port)};
  }
  // A resource has no port: kind Bucket with name static gives "Bucket/static" and an empty second
  // part.
  if (resource) return {string_at(*resource, {"kind"}) + "/" + string_at(*resource, {"name"}), {}};
  return {};
}

IngressSummary convertIngressToSummary(const bj::value& ingress, kube::TimePoint now) {
  IngressSummary s;
  s.meta = rows::object_meta(ingress, now, rows::UnsetCreation::empty);
  s.className = string_at(ingress, {"spec", "ingressClassName"});
  if (s.className.empty()) s.className = string_at(ingress, {"metadata", "annotations", kClassAnnotation});

  if (const auto* rules = array_at(ingress, {"spec", "rules"})) {
    for (const auto& rule : *rules) {
      const auto host = string_at(rule, {"host"});
      // Added before the paths are looked at, so a rule without any still lists its host.
      add_host(s.hosts, host);
      const auto* paths = array_at(rule, {"http", "paths"});
      if (!paths) continue;
      for (const auto& path : *paths) {
        IngressPathSummary p;
        p.host = host;
        p.path = string_at(path, {"path"});
        p.pathType = string_at(path, {"pathType"});
        if (p.pathType.empty()) p.pathType = "ImplementationSpecific";
        const auto* backend = object_member(path, "backend");
        // A path without a backend keeps its row, with service and port left empty.
        if (backend) {
          std::tie(p.serviceName, p.servicePort) =
              formatIngressBackend(object_member(*backend, "service"), object_member(*backend, "resource"));
        }
        s.paths.push_back(std::move(p));
      }
    }
  }

  if (const auto* tls = array_at(ingress, {"spec", "tls"})) {
    for (const auto& entry : *tls) {
      IngressTLSSummary t;
      t.hosts = strings_of(array_at(entry, {"hosts"}));
      // These join the hosts of the rules, so a host named in both places is listed once, at its
      // place among the rules.
      for (const auto& host : t.hosts) add_host(s.hosts, host);
      t.secretName = string_at(entry, {"secretName"});
      s.tls.push_back(std::move(t));
    }
  }

  if (const auto* lb = array_at(ingress, {"status", "loadBalancer", "ingress"})) {
    for (const auto& entry : *lb) {
      auto address = string_at(entry, {"ip"});
      if (address.empty()) address = string_at(entry, {"hostname"});
      // An entry with neither ip nor hostname is dropped, and so does not make the status Ready
      // below.
      if (!address.empty()) s.addresses.push_back(std::move(address));
    }
  }

  if (const auto* spec = object_member(ingress, "spec")) {
    if (const auto* backend = object_member(*spec, "defaultBackend")) {
      // Service web with port 80 gives "web:80"; a resource, having no port, gets no colon.
      auto [name, port] = formatIngressBackend(object_member(*backend, "service"), object_member(*backend, "resource"));
      s.defaultBackend = trimmed(name);
      if (!port.empty()) s.defaultBackend += ":" + port;
    }
  }

  // Deletion outranks the addresses: an Ingress that still has one reads Terminating once its
  // deletion is stamped.
  if (const auto* deletion = field(ingress, {"metadata", "deletionTimestamp"}); deletion && !deletion->is_null()) {
    s.status = "Terminating";
  } else {
    s.status = s.addresses.empty() ? "Pending" : "Ready";
  }
  return s;
}

std::optional<std::string> first_pem_block(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  constexpr std::string_view kDashes = "-----";
  std::size_t from = 0;
  // Each pass tries one BEGIN line. from moves past it before any continue, so a malformed block
  // is skipped, the next one gets its turn and the loop comes to an end.
  while (true) {
    auto begin = text.find(kBegin, from);
    // A block starts a line.
    while (begin != std::string_view::npos && begin != 0 && text[begin - 1] != '\n') {
      begin = text.find(kBegin, begin + 1);
    }
    if (begin == std::string_view::npos) return std::nullopt;
    from = begin + kBegin.size();
    auto line_end = text.find('\n', from);
    if (line_end == std::string_view::npos) return std::nullopt;
    std::string_view type_line = text.substr(from, line_end - from);
    // Takes off the carriage return of CRLF text, which would otherwise hide the closing dashes.
    while (!type_line.empty() && (type_line.back() == '\r' || type_line.back() == ' ' || type_line.back() == '\t')) {
      type_line.remove_suffix(1);
    }
    if (type_line.size() < kDashes.size() || !type_line.ends_with(kDashes)) continue;
    // The label has to match that of the BEGIN line, but may be any: a private key placed first is
    // returned too, and inspect_certificate then fails to parse it.
    const std::string end_line =
        std::string("-----END ") + std::string(type_line.substr(0, type_line.size() - kDashes.size())) + "-----";
    const auto end = text.find(end_line, line_end + 1);
    if (end == std::string_view::npos) continue;
    std::string_view body = text.substr(line_end + 1, end - line_end - 1);
    // Headers ("Proc-Type: ...") end at the first empty line.
    if (const auto first_line = body.substr(0, body.find('\n')); first_line.find(':') != std::string_view::npos) {
      // Base64 has no colon, so one in the first line marks headers. The empty line after them is
      // "\n\n" or, in CRLF text, "\n\r\n", hence the 2 or 3 extra characters removed.
      const auto blank = body.find("\n\n");
      const auto blank_crlf = body.find("\n\r\n");
      if (blank != std::string_view::npos) {
        body.remove_prefix(blank + 2);
      } else if (blank_crlf != std::string_view::npos) {
        body.remove_prefix(blank_crlf + 3);
      } else {
        // Headers without an empty line after them leave no body to decode.
        continue;
      }
    }
    // A body that does not decode sends the loop on to the next block.
    if (auto bytes = kube::base64_decode_tolerant(body)) return bytes;
  }
}

namespace {

// These deleters let unique_ptr own OpenSSL objects, so that early returns free them too.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct NamesFree {
  void operator()(GENERAL_NAMES* n) const { GENERAL_NAMES_free(n); }
};

// The oldest entry of OpenSSL's error queue, which is emptied.
std::string openssl_error() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  // A parse may fail without queueing an error.
  if (code == 0) return "not a certificate";
  char text[256];
  ERR_error_string_n(code, text, sizeof(text));
  return text;
}

std::string rfc2253(const X509_NAME* name) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // UTF-8 stays as it is; only what RFC 2253 itself asks for is escaped.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  // data points into the BIO's own memory, so the text is copied by its length before bio is
  // freed.
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

std::optional<kube::TimePoint> time_point(const ASN1_TIME* t) {
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

std::string utc_text(kube::TimePoint t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char text[32];
  // The text takes 20 characters for a four-digit year, well within the buffer.
  const auto n = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(text, n);
}

std::vector<std::string> dns_names(X509* cert) {
  std::vector<std::string> out;
  std::unique_ptr<GENERAL_NAMES, NamesFree> names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  // Null when the extension is absent or cannot be decoded; both give an empty list, not an
  // invalid certificate.
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    // d is a union, and dNSName may be read only for this type. Other kinds, such as IP addresses,
    // are left out.
    if (name->type != GEN_DNS) continue;
    const ASN1_IA5STRING* dns = name->d.dNSName;
    out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                     static_cast<std::size_t>(ASN1_STRING_length(dns)));
  }
  return out;
}

TlsInspection invalid(std::string message) { return TlsInspection{.status = "Invalid", .message = std::move(message)}; }

}  // namespace

TlsInspection inspect_certificate(std::string_view tls_crt, kube::TimePoint now) {
  if (tls_crt.empty()) return invalid("Secret has no tls.crt entry");
  // Later blocks, such as the rest of a chain, are not looked at once one has decoded.
  const auto der = first_pem_block(tls_crt);
  if (!der) return invalid("tls.crt is not valid PEM data");
  // Without this, an error left on the thread by earlier OpenSSL work could be reported as the
  // cause.
  ERR_clear_error();
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  // d2i_X509 moves p past the bytes it used, which the check for trailing data depends on.
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(der->size())));
  if (!cert) return invalid("tls.crt could not be parsed: " + openssl_error());
  // A certificate of 900 bytes in a block of 905 is refused here.
  if (p != reinterpret_cast<const unsigned char*>(der->data()) + der->size()) {
    return invalid("tls.crt could not be parsed: trailing data after the certificate");
  }
  const auto not_before = time_point(X509_get0_notBefore(cert.get()));
  const auto not_after = time_point(X509_get0_notAfter(cert.get()));
  if (!not_before || !not_after) return invalid("tls.crt could not be parsed: unreadable validity times");

  TlsInspection out;
  // Exactly at its end time a certificate is not yet Expired but Expiring.
  if (now > *not_after) {
    out.status = "Expired";
  } else if (*not_after < now + kExpiringWithin) {
    // The span is 30 days: on 1 June an end on 20 June is Expiring, one on 5 July is Valid.
    out.status = "Expiring";
  } else {
    out.status = "Valid";
  }
  out.subject = rfc2253(X509_get_subject_name(cert.get()));
  out.issuer = rfc2253(X509_get_issuer_name(cert.get()));
  out.notBefore = utc_text(*not_before);
  out.notAfter = utc_text(*not_after);
  out.dnsNames = dns_names(cert.get());
  return out;
}

}  // namespace lumavane::cluster::ingresses
