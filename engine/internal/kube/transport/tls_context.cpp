/*
 * Turns PEM text into an OpenSSL client context and readies each connection made from it.
 * make_tls_context sets protocol limits, trust and client identity on the context once;
 * prepare_tls_session then sets names on one SSL object and has to run before its handshake;
 * verify_failure_text reads the outcome afterwards. Failures travel through OpenSSL's per-thread
 * error queue, which the helpers turn into one error text and empty, so that no stale entry shows
 * up in a later message.
 */
#include "kube/transport/tls_context.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>

#include "kube/transport/transport_errc.hpp"

namespace lumavane::kube {

namespace ssl = boost::asio::ssl;

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The reason of the oldest queued OpenSSL error; the queue is emptied.
std::string openssl_reason() {
  unsigned long code = ERR_get_error();
  std::string text;
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    text = reason ? reason : "unknown OpenSSL error";
  }
  ERR_clear_error();
  return text;
}

// Has to be called before anything else clears the error queue, since the reason is appended from
// there; with an empty queue the text stands alone.
Error config_error(std::string what) {
  auto reason = openssl_reason();
  if (!reason.empty()) what += ": " + reason;
  return Error::from_code(TransportErrc::invalid_config, std::move(what));
}

// The BIO reads the caller's bytes in place, so `pem` must outlive it. The explicit length means
// no terminator is needed.
BioPtr memory_bio(std::string_view pem) { return BioPtr(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))); }

// OpenSSL's default would prompt on the terminal for an encrypted key.
int refuse_passphrase(char*, int, int, void*) { return -1; }

bool is_ip_address(std::string_view host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(std::string(host), ec);
  return !ec;
}

Status add_authorities(SSL_CTX* ctx, std::string_view pem) {
  auto bio = memory_bio(pem);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  int added = 0;
  for (;;) {
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, refuse_passphrase, nullptr));
    if (!cert) break;
    if (X509_STORE_add_cert(store, cert.get()) != 1) {
      // The same authority listed twice is harmless.
      unsigned long err = ERR_peek_last_error();
      if (ERR_GET_REASON(err) != X509_R_CERT_ALREADY_IN_HASH_TABLE)
        return config_error("invalid certificate authority data");
    }
    ++added;
  }
  ERR_clear_error();  // the loop always ends on "no start line"
  if (added == 0)
    return Error::from_code(TransportErrc::invalid_config, "no certificate found in the certificate authority data");
  return {};
}

// The first certificate must be the leaf; those after it become the chain sent with it, in the
// order given.
Status use_client_identity(SSL_CTX* ctx, std::string_view cert_pem, std::string_view key_pem) {
  auto cert_bio = memory_bio(cert_pem);
  X509Ptr leaf(PEM_read_bio_X509_AUX(cert_bio.get(), nullptr, refuse_passphrase, nullptr));
  if (!leaf) return config_error("invalid client certificate");
  if (SSL_CTX_use_certificate(ctx, leaf.get()) != 1) return config_error("unusable client certificate");
  for (;;) {
    X509Ptr extra(PEM_read_bio_X509(cert_bio.get(), nullptr, refuse_passphrase, nullptr));
    if (!extra) break;
    if (SSL_CTX_add1_chain_cert(ctx, extra.get()) != 1) return config_error("unusable client certificate chain");
  }
  // Drops the error that ended the loop; config_error reports the oldest entry and would otherwise
  // blame it for a bad key.
  ERR_clear_error();

  auto key_bio = memory_bio(key_pem);
  PkeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, refuse_passphrase, nullptr));
  if (!key) return config_error("invalid client key (encrypted keys are not supported)");
  if (SSL_CTX_use_PrivateKey(ctx, key.get()) != 1) return config_error("unusable client key");
  if (SSL_CTX_check_private_key(ctx) != 1) return config_error("client key does not match the client certificate");
  return {};
}

}  // namespace

Result<std::shared_ptr<ssl::context>> make_tls_context(const TlsMaterial& tls, std::string_view client_cert_pem,
                                                       std::string_view client_key_pem) {
  ERR_clear_error();
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  SSL_CTX* raw = ctx->native_handle();
  SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION);
  SSL_CTX_set_options(raw, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // Upgraded streams need HTTP/1.1 too, so never let the server pick h2.
  static const unsigned char alpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  // ALPN wire form is a length byte and then the name: 8 plus the 8 characters of "http/1.1", 9
  // bytes in all.
  SSL_CTX_set_alpn_protos(raw, alpn, sizeof(alpn));

  if (tls.insecure_skip_verify) {
    SSL_CTX_set_verify(raw, SSL_VERIFY_NONE, nullptr);
  } else {
    SSL_CTX_set_verify(raw, SSL_VERIFY_PEER, nullptr);
    // With ca_pem set the system roots are not loaded, so only the given authorities count.
    if (tls.ca_pem.empty()) {
      if (SSL_CTX_set_default_verify_paths(raw) != 1)
        return config_error("cannot load the system certificate authorities");
    } else if (auto st = add_authorities(raw, tls.ca_pem); !st) {
      return st.error();
    }
  }

  if (client_cert_pem.empty() != client_key_pem.empty()) {
    return Error::from_code(TransportErrc::invalid_config,
                            "a client certificate needs both the certificate and its key");
  }
  if (!client_cert_pem.empty()) {
    if (auto st = use_client_identity(raw, client_cert_pem, client_key_pem); !st) return st.error();
  }
  return ctx;
}

Status prepare_tls_session(SSL* ssl, std::string_view host, const TlsMaterial& tls) {
  std::string name(tls.server_name.empty() ? host : std::string_view(tls.server_name));
  bool ip = is_ip_address(name);
  if (!ip && SSL_set_tlsext_host_name(ssl, name.c_str()) != 1) return config_error("cannot set the TLS server name");
  if (tls.insecure_skip_verify) return {};
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // Accepts "*.kube.test" in a certificate but not "k*.kube.test".
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address must match one of the certificate's IP entries, not a DNS name.
  int ok = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
              : X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
  if (ok != 1) return config_error("cannot set the verified server name");
  return {};
}

// Empty also when the handshake failed for a reason other than the certificate check.
std::string verify_failure_text(const SSL* ssl) {
  long result = SSL_get_verify_result(ssl);
  if (result == X509_V_OK) return {};
  return X509_verify_cert_error_string(result);
}

}  // namespace lumavane::kube
