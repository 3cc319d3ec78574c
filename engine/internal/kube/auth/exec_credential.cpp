#include "kube/auth/exec_credential.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "kube/transport/base64.hpp"
#include "kube/util/rfc3339.hpp"

namespace lumavane::kube {

namespace bj = boost::json;

Status validate_exec_plugin_spec(const ExecPluginSpec& spec) {
  if (spec.command.empty()) return Error("exec credential plugin has no command");
  if (spec.api_version != kExecApiV1 && spec.api_version != kExecApiV1beta1) {
    return Error("exec credential plugin apiVersion \"" + spec.api_version + "\" is not supported (use " +
                 std::string(kExecApiV1) + " or " + std::string(kExecApiV1beta1) + ")");
  }
  for (const auto& [name, value] : spec.env) {
    if (name.empty()) return Error("exec credential plugin has an environment entry without a name");
  }
  return {};
}

std::string exec_info_json(const ExecPluginSpec& spec, bool interactive) {
  bj::object spec_obj;
  if (spec.cluster) {
    const auto& c = *spec.cluster;
    bj::object cluster{{"server", c.server}};
    if (!c.tls_server_name.empty()) cluster["tls-server-name"] = c.tls_server_name;
    if (c.insecure_skip_tls_verify) cluster["insecure-skip-tls-verify"] = true;
    if (!c.certificate_authority_pem.empty()) {
      cluster["certificate-authority-data"] = base64_encode(c.certificate_authority_pem);
    }
    if (!c.proxy_url.empty()) cluster["proxy-url"] = c.proxy_url;
    if (c.disable_compression) cluster["disable-compression"] = true;
    if (c.config) cluster["config"] = *c.config;
    spec_obj["cluster"] = std::move(cluster);
  }
  spec_obj["interactive"] = interactive;
  bj::object info{{"kind", "ExecCredential"}, {"apiVersion", spec.api_version}, {"spec", std::move(spec_obj)}};
  return bj::serialize(info);
}

namespace {

Status read_string(const bj::object& obj, std::string_view name, std::string& out) {
  const bj::value* v = obj.if_contains(name);
  if (!v || v->is_null()) return {};
  if (!v->is_string()) return Error("status." + std::string(name) + " is not a string");
  out.assign(v->get_string().data(), v->get_string().size());
  return {};
}

}  // namespace

Result<Credential> parse_exec_credential(std::string_view output, std::string_view api_version) {
  boost::system::error_code ec;
  bj::value doc = bj::parse(output, ec);
  if (ec || !doc.is_object()) return Error("the output is not a JSON object");
  const auto& obj = doc.get_object();
  const bj::value* version = obj.if_contains("apiVersion");
  if (!version || !version->is_string() || version->get_string() != api_version) {
    return Error("the output is not an ExecCredential of " + std::string(api_version));
  }
  const bj::value* kind = obj.if_contains("kind");
  if (!kind || !kind->is_string() || kind->get_string() != "ExecCredential") {
    return Error("the output is not an ExecCredential");
  }
  const bj::value* status = obj.if_contains("status");
  if (!status || !status->is_object()) return Error("the output has no status");
  const auto& st = status->get_object();

  Credential cred;
  if (auto r = read_string(st, "token", cred.bearer_token); !r) return r.error();
  if (auto r = read_string(st, "clientCertificateData", cred.client_cert_pem); !r) return r.error();
  if (auto r = read_string(st, "clientKeyData", cred.client_key_pem); !r) return r.error();
  std::string expiry;
  if (auto r = read_string(st, "expirationTimestamp", expiry); !r) return r.error();
  if (!expiry.empty()) {
    auto t = parse_rfc3339(expiry);
    if (!t) return Error("status.expirationTimestamp is not an RFC 3339 time");
    cred.expiry = *t;
  }
  if (cred.bearer_token.empty() && cred.client_cert_pem.empty() && cred.client_key_pem.empty()) {
    return Error("the output holds neither a token nor a client certificate");
  }
  if (cred.client_cert_pem.empty() != cred.client_key_pem.empty()) {
    return Error("the output holds only one of client certificate and key");
  }
  return cred;
}

}  // namespace lumavane::kube
