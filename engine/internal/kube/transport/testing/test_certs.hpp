#pragma once
// Certificates made on the fly for transport tests: a CA, a server
// certificate for 127.0.0.1 and kube.test, and client certificates with RSA,
// ECDSA and Ed25519 keys written in the PEM forms clients meet in kubeconfigs.

#include <chrono>
#include <string>

namespace lumavane::kube::testing {

enum class KeyType { rsa, ecdsa, ed25519 };
enum class KeyFormat {
  pkcs1,  // "RSA PRIVATE KEY" (RSA only)
  sec1,   // "EC PRIVATE KEY" (ECDSA only)
  pkcs8,  // "PRIVATE KEY"
  encrypted_pkcs8,
};

struct KeyPair {
  std::string cert_pem;
  std::string key_pem;
};

class TestPki {
 public:
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  const std::string& ca_pem() const { return ca_pem_; }
  // Server certificate with subject alternative names DNS:kube.test and IP:127.0.0.1.
  const KeyPair& server() const { return server_; }
  // A client certificate with common name `cn`, signed by the CA.
  KeyPair client(const std::string& cn, KeyType type, KeyFormat format) const;
  // A server certificate signed by the CA, valid from `not_before` to
  // `not_after` after now (negative: before now), with the subject
  // alternative names `san` ("DNS:a.test,DNS:b.test"; "" for none).
  KeyPair leaf(const std::string& cn, std::chrono::seconds not_before, std::chrono::seconds not_after,
               const std::string& san) const;

 private:
  struct State;
  State* state_;
  std::string ca_pem_;
  KeyPair server_;
};

// A second, unrelated CA (for "signed by an unknown authority").
std::string other_ca_pem();

}  // namespace lumavane::kube::testing
