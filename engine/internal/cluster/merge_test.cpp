// The merge of store files: clashes, renaming with the merge tag, the
// current context, and where each merged context came from.

#include <gtest/gtest.h>

#include "cluster/merge.hpp"
#include "cluster/testing/store_fixture.hpp"
#include "kube/kubeconfig/read.hpp"

namespace lumavane::cluster {
namespace {

using testing::Ctx;
using testing::kubeconfig_text;

StoreFile file(const std::string& path, const std::vector<Ctx>& contexts, const std::string& current = {}) {
  auto config = kube::kubeconfig::parse(kubeconfig_text(contexts, current), path);
  EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error().text());
  return {path, config.ok() ? *config : kube::kubeconfig::Config{}};
}

std::vector<std::string> context_names(const MergedConfig& m) {
  std::vector<std::string> names;
  for (const auto& [n, c] : m.config.contexts) names.push_back(n);
  return names;
}

TEST(MergeTag, BaseNameWithoutExtensionFirstPartWhenMoreThanTwo) {
  struct Case {
    std::string path, tag;
  } cases[] = {
      {"/s/prod_1733000000.kubeconfig", "prod_1733000000"}, {"/s/prod_1733000000_0.kubeconfig", "prod"},
      {"/s/team_a_1733000000_2.kubeconfig", "team"},        {"/s/config", "config"},
      {"/s/prod_1733000000_0-2.kubeconfig", "prod"},        {"/s/a.b.c", "a.b"},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_tag(c.path), c.tag) << c.path;
}

TEST(Merge, SameNameAndSameServerStaysOneContextOfTheLaterFile) {
  auto m = merge_store_files({
      file("/s/a.kubeconfig", {{"admin", "https://192.0.2.10:6443/", "c", "u", "one"}}),
      file("/s/b.kubeconfig", {{"admin", "HTTPS://192.0.2.10:6443", "c", "u", "two"}}),
  });
  EXPECT_EQ(context_names(m), std::vector<std::string>{"admin"});
  EXPECT_EQ(m.config.contexts.at("admin").ns, "two");
  EXPECT_EQ(m.sources.at("admin"),
            (std::vector<EntrySource>{{"/s/a.kubeconfig", "admin"}, {"/s/b.kubeconfig", "admin"}}));
  EXPECT_EQ(m.merged_name("/s/b.kubeconfig", "admin"), "admin");
  EXPECT_EQ(m.merged_name("/s/a.kubeconfig", "admin"), std::nullopt);
  EXPECT_EQ(m.source_file("admin"), "/s/b.kubeconfig");
  EXPECT_EQ(m.source_file("other"), "");
}

TEST(Merge, DifferentServerKeepsBothUnderTheTaggedName) {
  auto m = merge_store_files({
      file("/s/a.kubeconfig", {{"admin", "https://192.0.2.10:6443", "c", "u"}}),
      file("/s/prod_1733000000_1.kubeconfig", {{"admin", "https://192.0.2.20:6443", "c", "u"}}),
  });
  EXPECT_EQ(context_names(m), (std::vector<std::string>{"admin", "admin (prod)"}));
  const auto& tagged = m.config.contexts.at("admin (prod)");
  EXPECT_EQ(tagged.cluster, "c-prod");
  EXPECT_EQ(tagged.user, "u-prod");
  EXPECT_EQ(m.config.clusters.at("c").server, "https://192.0.2.10:6443");
  EXPECT_EQ(m.config.clusters.at("c-prod").server, "https://192.0.2.20:6443");
  EXPECT_EQ(m.merged_name("/s/prod_1733000000_1.kubeconfig", "admin"), "admin (prod)");
  EXPECT_EQ(m.source_file("admin (prod)"), "/s/prod_1733000000_1.kubeconfig");
  EXPECT_EQ(m.source_file("admin"), "/s/a.kubeconfig");
}

TEST(Merge, ALaterFilesEmptyServerReplacesTheContext) {
  auto m = merge_store_files({
      file("/s/a.kubeconfig", {{"admin", "https://192.0.2.10:6443", "c", "u"}}),
      file("/s/b.kubeconfig", {{"admin", "", "c2", "u2"}}),
  });
  EXPECT_EQ(context_names(m), std::vector<std::string>{"admin"});
  EXPECT_EQ(m.config.contexts.at("admin").cluster, "c2");
}

TEST(Merge, ClusterAndUserNamesTakenByDifferentEntriesAreRenamed) {
  // Two distinct contexts that both call their entries "c" and "u".
  auto m = merge_store_files({
      file("/s/dev_1_0.kubeconfig", {{"dev", "https://192.0.2.1:6443", "c", "u", "", "dev-token"}}),
      file("/s/prod_1_1.kubeconfig", {{"prod", "https://192.0.2.2:6443", "c", "u", "", "prod-token"}}),
  });
  const auto& dev = m.config.contexts.at("dev");
  const auto& prod = m.config.contexts.at("prod");
  EXPECT_EQ(dev.cluster, "c");
  EXPECT_EQ(dev.user, "u");
  EXPECT_EQ(prod.cluster, "c-prod");
  EXPECT_EQ(prod.user, "u-prod");
  EXPECT_EQ(m.config.clusters.at(dev.cluster).server, "https://192.0.2.1:6443");
  EXPECT_EQ(m.config.clusters.at(prod.cluster).server, "https://192.0.2.2:6443");
  EXPECT_EQ(m.config.auth_infos.at(dev.user).token, "dev-token");
  EXPECT_EQ(m.config.auth_infos.at(prod.user).token, "prod-token");
}

TEST(Merge, IdenticalEntriesAreSharedAndATakenTaggedNameGetsANumber) {
  auto m = merge_store_files({
      file("/s/a.kubeconfig", {{"one", "https://192.0.2.1:6443", "c", "u", "", "t"},
                               {"two", "https://192.0.2.1:6443", "c", "u", "", "t"}}),
      // Same cluster and user, written by another file: still the same entries.
      file("/s/b.kubeconfig", {{"three", "https://192.0.2.1:6443", "c", "u", "", "t"}}),
      file("/s/x_1_0.kubeconfig", {{"four", "https://192.0.2.4:6443", "c", "u", "", "t4"}}),
      file("/s/x_1_1.kubeconfig", {{"five", "https://192.0.2.5:6443", "c", "u", "", "t5"}}),
  });
  EXPECT_EQ(m.config.contexts.at("one").cluster, "c");
  EXPECT_EQ(m.config.contexts.at("two").cluster, "c");
  EXPECT_EQ(m.config.contexts.at("three").cluster, "c");
  EXPECT_EQ(m.config.contexts.at("four").cluster, "c-x");
  EXPECT_EQ(m.config.contexts.at("five").cluster, "c-x-2");
  EXPECT_EQ(m.config.clusters.at("c-x-2").server, "https://192.0.2.5:6443");
  EXPECT_EQ(m.config.auth_infos.at(m.config.contexts.at("five").user).token, "t5");
}

TEST(Merge, CurrentContextIsTheFirstFileThatNamesOneOfItsOwn) {
  auto m = merge_store_files({
      file("/s/a.kubeconfig", {{"a", "https://192.0.2.1:6443"}}, "missing"),
      file("/s/b.kubeconfig", {{"b1", "https://192.0.2.2:6443"}, {"b2", "https://192.0.2.2:6443"}}, "b2"),
      file("/s/c.kubeconfig", {{"c", "https://192.0.2.3:6443"}}, "c"),
  });
  EXPECT_EQ(m.config.current_context, "b2");

  // A file's current context that was renamed by a clash is followed to its new name.
  m = merge_store_files({
      file("/s/a.kubeconfig", {{"admin", "https://192.0.2.1:6443"}}),
      file("/s/prod_1_0.kubeconfig", {{"admin", "https://192.0.2.2:6443"}}, "admin"),
  });
  EXPECT_EQ(m.config.current_context, "admin (prod)");

  // A current context that an earlier file brought into the merge counts too.
  m = merge_store_files({
      file("/s/a.kubeconfig", {{"shared", "https://192.0.2.1:6443"}, {"other", "https://192.0.2.1:6443"}}),
      file("/s/b.kubeconfig", {{"b", "https://192.0.2.2:6443"}}, "shared"),
  });
  EXPECT_EQ(m.config.current_context, "shared");

  // No file names one: one of the contexts.
  m = merge_store_files({file("/s/a.kubeconfig", {{"z", "https://s"}, {"y", "https://s"}})});
  EXPECT_FALSE(m.config.current_context.empty());
  EXPECT_TRUE(m.config.contexts.contains(m.config.current_context));

  EXPECT_EQ(merge_store_files({}).config.current_context, "");
}

}  // namespace
}  // namespace lumavane::cluster
