/*
 * Checks parse and load_file from ordinary input up to the limits, then the base64 functions on
 * their own. Tests that need files make them in a directory under the test temp directory, named
 * by process id so that runs side by side do not collide. Failures are compared by error text, in
 * full for files and limits and by fragment for bad documents, so a change of wording in read.cpp
 * shows up here.
 */
#include "kube/kubeconfig/read.hpp"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kube/kubeconfig/base64.hpp"

namespace lumavane::kube::kubeconfig {
namespace {

// Shared by the first test and the file-loading test. Its relative paths, such as ca.crt, must
// come back unchanged, because parse records the origin without resolving against it.
const char* const full_yaml = R"(apiVersion: v1
kind: Config
current-context: dev
preferences: {}
clusters:
- name: dev-cluster
  cluster:
    server: https://192.0.2.10:6443/prefix
    certificate-authority-data: LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCkFCQwotLS0tLUVORCBDRVJUSUZJQ0FURS0tLS0tCg==
    tls-server-name: api.internal
    proxy-url: http://proxy:3128
    extensions:
    - name: client.authentication.k8s.io/exec
      extension:
        audience: dev
- name: file-cluster
  cluster:
    server: https://file.example
    certificate-authority: ca.crt
    insecure-skip-tls-verify: false
users:
- name: exec-user
  user:
    exec:
      apiVersion: client.authentication.k8s.io/v1beta1
      command: ./bin/get-token
      args: [--cluster, dev]
      env:
      - name: MODE
        value: fast
      installHint: install get-token
      provideClusterInfo: true
      interactiveMode: Never
- name: mixed
  user:
    client-certificate: certs/client.crt
    client-key-data: a2V5
    token: abc
    tokenFile: /var/run/token
    as: admin
    as-uid: "42"
    as-groups: [ops, dev]
    as-user-extra:
      scopes: [view]
    username: u
    password: p
    auth-provider:
      name: oidc
      config:
        id-token: idt
        client-id: lumavane
contexts:
- name: dev
  context:
    cluster: dev-cluster
    user: exec-user
    namespace: team-a
- name: other
  context:
    cluster: file-cluster
    user: mixed
)";

// Compares the members of full_yaml with the fields they fill, whose names can differ: as fills
// impersonate, and namespace fills ns.
TEST(KubeconfigRead, ReadsEveryKnownMember) {
  auto config = parse(full_yaml, "/home/me/.kube/config");
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(config->current_context, "dev");
  ASSERT_EQ(config->clusters.size(), 2u);
  ASSERT_EQ(config->auth_infos.size(), 2u);
  ASSERT_EQ(config->contexts.size(), 2u);

  const Cluster& dev = config->clusters.at("dev-cluster");
  EXPECT_EQ(dev.server, "https://192.0.2.10:6443/prefix");
  // The -data members are given in base64 and held decoded, so the expected text has real line
  // breaks.
  EXPECT_EQ(dev.certificate_authority_data, "-----BEGIN CERTIFICATE-----\nABC\n-----END CERTIFICATE-----\n");
  EXPECT_EQ(dev.tls_server_name, "api.internal");
  EXPECT_EQ(dev.proxy_url, "http://proxy:3128");
  ASSERT_EQ(dev.extensions.size(), 1u);
  EXPECT_EQ(dev.extensions[0].name, "client.authentication.k8s.io/exec");
  EXPECT_EQ(dev.extensions[0].extension, (bj::value{{"audience", "dev"}}));
  EXPECT_EQ(dev.origin, "/home/me/.kube/config");
  EXPECT_EQ(config->clusters.at("file-cluster").certificate_authority, "ca.crt");
  EXPECT_FALSE(config->clusters.at("file-cluster").insecure_skip_tls_verify);

  const AuthInfo& exec_user = config->auth_infos.at("exec-user");
  ASSERT_TRUE(exec_user.exec.has_value());
  EXPECT_EQ(exec_user.exec->api_version, "client.authentication.k8s.io/v1beta1");
  EXPECT_EQ(exec_user.exec->command, "./bin/get-token");
  EXPECT_EQ(exec_user.exec->args, (std::vector<std::string>{"--cluster", "dev"}));
  ASSERT_EQ(exec_user.exec->env.size(), 1u);
  EXPECT_EQ(exec_user.exec->env[0].name, "MODE");
  EXPECT_EQ(exec_user.exec->env[0].value, "fast");
  EXPECT_EQ(exec_user.exec->install_hint, "install get-token");
  EXPECT_TRUE(exec_user.exec->provide_cluster_info);
  EXPECT_EQ(exec_user.exec->interactive_mode, "Never");
  EXPECT_FALSE(exec_user.auth_provider.has_value());

  const AuthInfo& mixed = config->auth_infos.at("mixed");
  EXPECT_EQ(mixed.client_certificate, "certs/client.crt");
  EXPECT_EQ(mixed.client_key_data, "key");
  EXPECT_EQ(mixed.token, "abc");
  EXPECT_EQ(mixed.token_file, "/var/run/token");
  EXPECT_EQ(mixed.impersonate, "admin");
  // Quoted in the YAML, because a bare 42 would be a number and the field holds a string.
  EXPECT_EQ(mixed.impersonate_uid, "42");
  EXPECT_EQ(mixed.impersonate_groups, (std::vector<std::string>{"ops", "dev"}));
  EXPECT_EQ(mixed.impersonate_user_extra.at("scopes"), std::vector<std::string>{"view"});
  EXPECT_EQ(mixed.username, "u");
  EXPECT_EQ(mixed.password, "p");
  ASSERT_TRUE(mixed.auth_provider.has_value());
  EXPECT_EQ(mixed.auth_provider->name, "oidc");
  EXPECT_EQ(mixed.auth_provider->config.at("id-token"), "idt");

  const Context& ctx = config->contexts.at("dev");
  EXPECT_EQ(ctx.cluster, "dev-cluster");
  EXPECT_EQ(ctx.user, "exec-user");
  EXPECT_EQ(ctx.ns, "team-a");
  EXPECT_EQ(ctx.origin, "/home/me/.kube/config");
  // The second context gives no namespace, so ns stays empty; parse fills in no default name.
  EXPECT_EQ(config->contexts.at("other").ns, "");
}

TEST(KubeconfigRead, JsonTextReadsLikeYaml) {
  auto config = parse(R"({"apiVersion":"v1","kind":"Config","current-context":"c",
    "clusters":[{"name":"k","cluster":{"server":"https://k:6443","insecure-skip-tls-verify":true}}],
    "users":[{"name":"u","user":{"token":"t"}}],
    "contexts":[{"name":"c","context":{"cluster":"k","user":"u"}}]})");
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(config->current_context, "c");
  EXPECT_TRUE(config->clusters.at("k").insecure_skip_tls_verify);
  EXPECT_EQ(config->auth_infos.at("u").token, "t");
  EXPECT_EQ(config->contexts.at("c").user, "u");
}

// The brace makes parse_document try JSON first; the unquoted key fails there, and the YAML reader
// takes over.
TEST(KubeconfigRead, FlowStyleYamlIsNotMistakenForJson) {
  auto config = parse("{current-context: c, contexts: [{name: c, context: {cluster: k}}]}");
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(config->contexts.at("c").cluster, "k");
}

// No text, a comment alone, and members that are bare, null or an empty list give the same empty
// result.
TEST(KubeconfigRead, EmptyAndNullMembersReadAsEmpty) {
  for (const char* text : {"", "\n# nothing\n", "clusters:\nusers: null\ncontexts: []\n"}) {
    SCOPED_TRACE(text);
    auto config = parse(text);
    ASSERT_TRUE(config.ok()) << config.error().text();
    EXPECT_TRUE(config->contexts.empty());
    EXPECT_TRUE(config->clusters.empty());
  }
  // An item with a name but no context mapping still becomes an entry, with empty fields.
  auto bare = parse("contexts:\n- name: c\n");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->contexts.at("c").cluster, "");
}

// Each row must fail with its fragment in the error, so wording around the fragment may change.
// Two rows carry a marker, secret-arg and the c2VjcmV0 value, to show that errors name the member
// and not what it holds.
TEST(KubeconfigRead, RejectsBadDocumentsWithoutShowingValues) {
  struct Case {
    const char* text;
    const char* want;  // part of the error text
  };
  const Case cases[] = {
      {"clusters: [\n", "line "},
      {"- a\n- b\n", "must be a mapping"},
      {"clusters:\n- name: a\n  cluster:\n    server: 6443\n", "\"clusters[0].cluster.server\" must be a string"},
      {"users:\n- name: u\n  user:\n    exec:\n      args: secret-arg\n", "\"users[0].user.exec.args\" must be a list"},
      {"users:\n- name: u\n  user:\n    as-user-extra: {a: 1}\n", "\"users[0].user.as-user-extra.a\" must be a list"},
      {"users:\n- name: u\n  user:\n    client-key-data: 'c2VjcmV0!!'\n",
       "\"users[0].user.client-key-data\" is not valid base64"},
      {"contexts:\n- name: c\n- name: c\n", "duplicate name \"c\" in \"contexts\""},
      {"clusters: {a: 1}\n", "\"clusters\" must be a list"},
      {"contexts:\n- name: c\n  context: text\n", "\"contexts[0].context\" must be a mapping"},
      {"kind: Pod\n", "kind \"Pod\" is not a kubeconfig"},
      {"apiVersion: v2\nkind: Config\n", "version \"v2\""},
      {"{\"clusters\": [}", "line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto config = parse(c.text);
    ASSERT_FALSE(config.ok());
    EXPECT_NE(config.error().text().find(c.want), std::string::npos) << config.error().text();
    EXPECT_EQ(config.error().text().find("secret"), std::string::npos);
    EXPECT_EQ(config.error().text().find("c2VjcmV0"), std::string::npos);
  }
}

TEST(KubeconfigRead, LoadsFilesAndNamesThemAsOrigin) {
  auto dir = std::filesystem::path(testing::TempDir()) / ("kubeconfig_read_test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / "config").string();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // load_file opens it.
  std::ofstream(path) << full_yaml;
  auto config = load_file(path);
  ASSERT_TRUE(config.ok()) << config.error().text();
  EXPECT_EQ(config->clusters.at("file-cluster").origin, path);
  EXPECT_EQ(config->auth_infos.at("mixed").origin, path);

  auto missing = load_file((dir / "absent").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "open " + (dir / "absent").string() + ": No such file or directory");
}

// Only regular files are read, each without waiting: a pipe with no writer
// would otherwise hold its reader until someone writes.
TEST(KubeconfigRead, LoadsRegularFilesOnly) {
  auto dir = std::filesystem::path(testing::TempDir()) / ("kubeconfig_regular_test-" + std::to_string(::getpid()));
  // mkfifo fails on a name that exists, so leftovers from an earlier process with the same id go
  // first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto link = (dir / "link").string();
  // load_file follows the link and judges its target, a pipe, while the error names the link's
  // path.
  std::filesystem::create_symlink(fifo, link);
  const auto folder = (dir / "folder").string();
  std::filesystem::create_directories(folder);
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {fifo, "'" + fifo + "' is a pipe, not a regular file: only regular kubeconfig files are read"},
      {link, "'" + link + "' is a pipe, not a regular file: only regular kubeconfig files are read"},
      {folder, "'" + folder + "' is a directory, not a regular file: only regular kubeconfig files are read"},
      {"/dev/zero", "'/dev/zero' is a device, not a regular file: only regular kubeconfig files are read"},
  };
  // If load_file opened the pipe without O_NONBLOCK, this loop would hang rather than fail.
  // /dev/zero would give bytes without end, and is refused by its type before reading.
  for (const auto& c : cases) {
    auto r = load_file(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error().text(), c.error);
  }
}

TEST(KubeconfigRead, RefusesTextsAndFilesPastTheLimits) {
  auto dir = std::filesystem::path(testing::TempDir()) / ("kubeconfig_limits_test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto at_limit = (dir / "at-limit").string();
  {
    // The enclosing block closes the stream at its end, so the bytes are in the file before its
    // size is asked.
    std::ofstream out(at_limit);
    out << "apiVersion: v1\nkind: Config\n";
    // The two lines above take 15 + 13 = 28 bytes, and this comment's two leading characters and
    // its line break take 3, hence 31 less than the limit.
    out << "# " << std::string(max_kubeconfig_bytes - 31, 'x') << "\n";
  }
  ASSERT_EQ(std::filesystem::file_size(at_limit), max_kubeconfig_bytes);
  EXPECT_TRUE(load_file(at_limit).ok());
  // One more byte makes 8,388,609. load_file refuses that from the fstat size, so the exact number
  // is in the error.
  std::ofstream(at_limit, std::ios::app) << "\n";
  auto over = load_file(at_limit);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(), "'" + at_limit + "' is " + std::to_string(max_kubeconfig_bytes + 1) +
                                     " bytes; a kubeconfig is read only up to 8388608 bytes (8 MiB)");
  // Line breaks alone would read as an empty configuration, so this failure can come only from the
  // size check.
  auto text = parse(std::string(max_kubeconfig_bytes + 1, '\n'));
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text(),
            "the kubeconfig text is 8388609 bytes; a kubeconfig is read only up to 8388608 "
            "bytes (8 MiB)");

  // Names run c0, c1, c2 and so on, as a repeat would be refused as a duplicate. At no more than
  // 40 bytes a line, 10,001 contexts take about 400 KB, so the byte limit stays out of the way.
  auto contexts = [](std::size_t n) {
    std::string y = "contexts:\n";
    for (std::size_t i = 0; i < n; ++i) y += "- {name: c" + std::to_string(i) + ", context: {cluster: k}}\n";
    return y;
  };
  auto most = parse(contexts(max_kubeconfig_contexts));
  ASSERT_TRUE(most.ok()) << most.error().text();
  EXPECT_EQ(most->contexts.size(), max_kubeconfig_contexts);
  auto too_many = parse(contexts(max_kubeconfig_contexts + 1));
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().text(), "the kubeconfig holds 10001 contexts; at most 10000 are read");
}

// Lengths 0 to 3 cover each remainder of base64's three-byte groups. The last string is given its
// length of 10, since its leading zero byte would otherwise end it.
TEST(KubeconfigBase64, DecodesWhatItEncodes) {
  for (const std::string& bytes :
       {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("\0\xff\x10 binary", 10)}) {
    auto back = base64_decode(base64_encode(bytes));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, bytes);
  }
  // Line breaks are skipped, inside the text and at its end, as wrapped base64 has them.
  EXPECT_EQ(base64_decode("YWJj\nZGVm\n"), "abcdef");
  // Missing padding is accepted: three characters carry 18 bits, enough for two bytes.
  EXPECT_EQ(base64_decode("YWI"), "ab");
  // Refused are a lone character (6 bits, less than a byte), data after padding, a character
  // outside the alphabet, and padding alone.
  for (const char* bad : {"Y", "YW=j", "Y!Jj", "===="}) EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
}

}  // namespace
}  // namespace lumavane::kube::kubeconfig
