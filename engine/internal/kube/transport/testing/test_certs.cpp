#include "kube/transport/testing/test_certs.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace lumavane::kube::testing {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Pkey make_key(KeyType type) {
  EVP_PKEY* k = nullptr;
  switch (type) {
    case KeyType::rsa:
      k = EVP_RSA_gen(2048);
      break;
    case KeyType::ecdsa:
      k = EVP_EC_gen("P-256");
      break;
    case KeyType::ed25519:
      k = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
      break;
  }
  check(k != nullptr, "key generation");
  return Pkey(k);
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert make_cert(const std::string& cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool ca, const char* san,
               const char* usage, long not_before = -3600, long not_after = 24 * 3600) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof(serial));
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), not_before);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), not_after);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert.get(), key);
  X509* signer = issuer ? issuer : cert.get();
  if (ca) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), signer, NID_ext_key_usage, usage);
    if (san) add_ext(cert.get(), signer, NID_subject_alt_name, san);
  }
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "signing");
  return cert;
}

std::string cert_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

std::string key_pem(EVP_PKEY* key, KeyFormat format) {
  BIO* bio = BIO_new(BIO_s_mem());
  int ok = 0;
  switch (format) {
    case KeyFormat::pkcs1:
    case KeyFormat::sec1:
      ok = PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case KeyFormat::pkcs8:
      ok = PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
      break;
    case KeyFormat::encrypted_pkcs8: {
      static const char pass[] = "secret";
      ok = PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_128_cbc(), pass, sizeof(pass) - 1, nullptr, nullptr);
      break;
    }
  }
  check(ok == 1, "key encoding");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace

struct TestPki::State {
  Pkey ca_key;
  Cert ca;
};

TestPki::TestPki() : state_(new State) {
  state_->ca_key = make_key(KeyType::ecdsa);
  state_->ca = make_cert("lumavane test CA", state_->ca_key.get(), nullptr, nullptr, true, nullptr, nullptr);
  ca_pem_ = cert_pem(state_->ca.get());
  auto server_key = make_key(KeyType::ecdsa);
  auto server = make_cert("kube-apiserver", server_key.get(), state_->ca.get(), state_->ca_key.get(), false,
                          "DNS:kube.test,DNS:localhost,IP:127.0.0.1", "serverAuth");
  server_ = KeyPair{cert_pem(server.get()), key_pem(server_key.get(), KeyFormat::pkcs8)};
}

TestPki::~TestPki() { delete state_; }

KeyPair TestPki::client(const std::string& cn, KeyType type, KeyFormat format) const {
  auto key = make_key(type);
  auto cert = make_cert(cn, key.get(), state_->ca.get(), state_->ca_key.get(), false, nullptr, "clientAuth");
  return KeyPair{cert_pem(cert.get()), key_pem(key.get(), format)};
}

KeyPair TestPki::leaf(const std::string& cn, std::chrono::seconds not_before, std::chrono::seconds not_after,
                      const std::string& san) const {
  auto key = make_key(KeyType::ecdsa);
  auto cert =
      make_cert(cn, key.get(), state_->ca.get(), state_->ca_key.get(), false, san.empty() ? nullptr : san.c_str(),
                "serverAuth", static_cast<long>(not_before.count()), static_cast<long>(not_after.count()));
  return KeyPair{cert_pem(cert.get()), key_pem(key.get(), KeyFormat::pkcs8)};
}

std::string other_ca_pem() {
  auto key = make_key(KeyType::ecdsa);
  auto ca = make_cert("another CA", key.get(), nullptr, nullptr, true, nullptr, nullptr);
  return cert_pem(ca.get());
}

}  // namespace lumavane::kube::testing
