#include "adapters/outbound/filesystem/manifest_source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "domain/shared/errors.hpp"

namespace lumavane::filesystem {
namespace {

namespace fs = std::filesystem;
using application::gitops::LoadedManifests;

std::string summary(const LoadedManifests& l) {
  std::string out;
  for (const auto& m : l.manifests) {
    out += m.SourceFile + " " + m.APIVersion + " " + m.Kind + " " + m.Namespace + "/" + m.Name + "\n";
  }
  for (const auto& i : l.issues) out += "! " + i.SourceFile + " " + i.Message + "\n";
  return out;
}

LoadedManifests text(std::string_view yaml) {
  LoadedManifests out;
  EXPECT_TRUE(manifest_rules::loadText(CallContext::background(), yaml, "f.yaml", out).ok());
  return out;
}

// A deadline that passes while one large document is read ends the read
// there, not after the document.
TEST(ManifestText, TheCallsDeadlineStopsReadingInsideADocument) {
  std::string yaml = "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: big\ndata:\n";
  for (int i = 0; yaml.size() < (4u << 20); ++i) yaml += "  key-" + std::to_string(i) + ": some value\n";
  LoadedManifests out;
  auto st = manifest_rules::loadText(CallContext::with_timeout(std::chrono::milliseconds(50)), yaml, "f.yaml", out);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(is_deadline_or_cancel(st.error())) << st.error().text();
  EXPECT_TRUE(out.manifests.empty());
  EXPECT_TRUE(out.issues.empty());
}

TEST(ManifestText, DocumentsListsAndRejections) {
  struct Case {
    const char* name;
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"three documents, the second invalid",
       "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: a}\n---\nkind: [\n---\n"
       "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: b}\n",
       "f.yaml v1 ConfigMap /a\nf.yaml v1 ConfigMap /b\n! f.yaml invalid YAML: "},
      {"a separator followed by a comment",
       "--- # first\napiVersion: v1\nkind: ConfigMap\nmetadata: {name: a}\n---   \r\n"
       "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: b}\n",
       "f.yaml v1 ConfigMap /a\nf.yaml v1 ConfigMap /b\n"},
      {"a separator followed by text ends the file",
       "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: a}\n---\napiVersion: v1\nkind: ConfigMap\n"
       "metadata: {name: b}\n--- {x: 1}\napiVersion: v1\nkind: ConfigMap\nmetadata: {name: c}\n",
       "f.yaml v1 ConfigMap /a\n! f.yaml unable to read YAML document: invalid document separator on line 8\n"},
      {"only comments, a scalar, a list, an empty map", "# nothing\n---\njust text\n---\n- a\n---\n{}\n", ""},
      {"a List without the item lacking a name",
       "apiVersion: v1\nkind: ' List '\nitems:\n- {apiVersion: v1, kind: ConfigMap, metadata: {name: a}}\n"
       "- {apiVersion: v1, kind: ConfigMap, metadata: {}}\n- 7\n"
       "- {apiVersion: v1, kind: List, metadata: {name: inner}, items: []}\n",
       "f.yaml v1 ConfigMap /a\n"},
      {"a List without items", "apiVersion: v1\nkind: List\nmetadata: {name: x}\n", "f.yaml v1 List /x\n"},
      {"typed lists, their items' kind taken from the list when they name none",
       "apiVersion: rbac.authorization.k8s.io/v1\nkind: RoleList\nitems:\n"
       "- {metadata: {name: a, namespace: x}}\n- {kind: Role, metadata: {name: b}}\n"
       "---\napiVersion: v1\nkind: ConfigMapList\nitems: [{metadata: {name: c}}]\n",
       "f.yaml rbac.authorization.k8s.io/v1 Role x/a\nf.yaml v1 ConfigMap /c\n"},
      {"lists within a list, expanded after its other items",
       "apiVersion: v1\nkind: List\nitems:\n"
       "- {apiVersion: v1, kind: ConfigMapList, items: [{metadata: {name: inner}}]}\n"
       "- {apiVersion: v1, kind: ConfigMap, metadata: {name: outer}}\n",
       "f.yaml v1 ConfigMap /outer\nf.yaml v1 ConfigMap /inner\n"},
      {"items make a list only of a kind ending in List",
       "apiVersion: example.com/v1\nkind: Basket\nmetadata: {name: b}\nitems: [{metadata: {name: x}}]\n---\n"
       "apiVersion: example.com/v1\nkind: PlayList\nmetadata: {name: p}\nitems: 3\n",
       "f.yaml example.com/v1 Basket /b\nf.yaml example.com/v1 PlayList /p\n"},
      {"rejections: no apiVersion, no kind, metadata not a map, blank name",
       "kind: ConfigMap\nmetadata: {name: a}\n---\napiVersion: v1\nmetadata: {name: a}\n---\n"
       "apiVersion: v1\nkind: ConfigMap\nmetadata: a\n---\napiVersion: v1\nkind: ConfigMap\nmetadata: {name: ' '}\n"
       "---\napiVersion: 1\nkind: ConfigMap\nmetadata: {name: a}\n",
       ""},
  };
  for (const auto& c : cases) {
    auto got = summary(text(c.yaml));
    // The reader's own words follow "invalid YAML: ".
    if (auto cut = got.find("invalid YAML: "); cut != std::string::npos) got.resize(cut + 14);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// Each line ends in a newline, as kubectl reads files: CRLF endings become
// LF, and a block scalar on the file's last line keeps its newline.
TEST(ManifestText, LinesEndAsKubectlReadsThem) {
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"apiVersion: v1\nkind: ConfigMap\nmetadata: {name: a}\ndata:\n  a: |\n    text", "text\n"},
      {"apiVersion: v1\r\nkind: ConfigMap\r\nmetadata: {name: a}\r\ndata:\r\n  a: |\r\n    text\r\n    more\r\n",
       "text\nmore\n"},
      {"apiVersion: v1\nkind: ConfigMap\nmetadata: {name: a}\ndata:\n  a: |-\n    text", "text"},
      {"apiVersion: v1\nkind: ConfigMap\nmetadata: {name: a}\ndata:\n  a: |\n    text\n---\n", "text\n"},
  };
  for (const auto& c : cases) {
    auto got = text(c.yaml);
    ASSERT_EQ(got.manifests.size(), 1u) << c.yaml;
    EXPECT_EQ(got.manifests[0].Desired.at("data").at("a"), c.want) << c.yaml;
  }
}

TEST(ManifestText, ObjectsAreNormalised) {
  auto got = text(
      "apiVersion: ' apps/v1 '\nkind: ' Deployment '\nmetadata:\n  name: ' web '\n  namespace: '  '\n"
      "  managedFields: [{manager: x}]\n  labels: {app: web}\nspec:\n  replicas: 3\nstatus:\n  readyReplicas: 1\n");
  ASSERT_EQ(got.manifests.size(), 1u);
  const auto& m = got.manifests[0];
  EXPECT_EQ(m.APIVersion, "apps/v1");
  EXPECT_EQ(m.Kind, "Deployment");
  EXPECT_EQ(m.Name, "web");
  EXPECT_EQ(m.Namespace, "");
  EXPECT_EQ(m.DesiredYAML,
            "apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  labels:\n    app: web\n  name: web\nspec:\n"
            "  replicas: 3\n");
  EXPECT_FALSE(m.Desired.at("metadata").as_object().contains("namespace"));
  EXPECT_FALSE(m.Desired.contains("status"));

  auto kept = text("apiVersion: v1\nkind: ConfigMap\nmetadata: {name: a, namespace: ' shop '}\n");
  ASSERT_EQ(kept.manifests.size(), 1u);
  EXPECT_EQ(kept.manifests[0].Namespace, "shop");
  EXPECT_EQ(kept.manifests[0].Desired.at("metadata").at("namespace"), "shop");
}

TEST(ManifestNames, ExtensionsAndSkippedDirectories) {
  for (const char* yes : {"a.yaml", "a.YML", "a.Yaml", "x.json.yml", ".yaml"}) {
    EXPECT_TRUE(manifest_rules::isManifestFile(yes)) << yes;
  }
  for (const char* no : {"a.json", "yaml", "a.yaml.bak", "a.yamll", "a.y"}) {
    EXPECT_FALSE(manifest_rules::isManifestFile(no)) << no;
  }
  for (const char* skip : {".git", ".hidden", "node_modules", "."})
    EXPECT_TRUE(manifest_rules::shouldSkipDirectory(skip));
  for (const char* walk : {"src", "node_modules2", "a.b"}) EXPECT_FALSE(manifest_rules::shouldSkipDirectory(walk));
}

class ManifestWalk : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/manifest-walk-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(base_, ec);
  }
  void put(const std::string& rel, const std::string& content) {
    auto p = base_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << content;
  }
  static std::string cm(const std::string& name) {
    return "apiVersion: v1\nkind: ConfigMap\nmetadata: {name: " + name + "}\n";
  }
  Result<LoadedManifests> load(const std::string& root, ManifestLimits limits = {}) {
    return ManifestSource(limits).Load(CallContext::background(), root);
  }
  fs::path base_;
};

TEST_F(ManifestWalk, DepthFirstInNameOrderSkippingHiddenAndVendoredDirectories) {
  const auto root = (base_ / ".repo").string();  // a hidden root is still walked
  put(".repo/b.yaml", cm("b"));
  put(".repo/a/z.yml", cm("az"));
  put(".repo/a/y.YAML", cm("ay"));
  put(".repo/c.json", "{}");
  put(".repo/.git/x.yaml", cm("git"));
  put(".repo/node_modules/x.yaml", cm("vendored"));
  put(".repo/B.yaml", cm("upper-b"));
  auto got = load(root + "/");
  ASSERT_TRUE(got.ok()) << got.error().text();
  const auto r = root + "/";
  EXPECT_EQ(summary(*got), r + "B.yaml v1 ConfigMap /upper-b\n" + r + "a/y.YAML v1 ConfigMap /ay\n" + r +
                               "a/z.yml v1 ConfigMap /az\n" + r + "b.yaml v1 ConfigMap /b\n");
}

TEST_F(ManifestWalk, RootProblemsFailTheLoad) {
  put("file.yaml", cm("a"));
  struct Case {
    std::string root, error;
  };
  const Case cases[] = {
      {(base_ / "file.yaml").string(), "manifest path \"" + (base_ / "file.yaml").string() + "\" is not a directory"},
      {(base_ / "none").string(),
       "unable to read manifest path \"" + (base_ / "none").string() + "\": No such file or directory"},
  };
  for (const auto& c : cases) {
    auto got = load(c.root);
    ASSERT_FALSE(got.ok()) << c.root;
    EXPECT_EQ(got.error().text(), c.error);
    EXPECT_EQ(*shared::KindOf(got.error()), shared::kind::invalid);
  }
  auto ctx = CallContext::background();
  ctx.cancel();
  auto cancelled = ManifestSource().Load(ctx, base_.string());
  ASSERT_FALSE(cancelled.ok());
  EXPECT_TRUE(is_deadline_or_cancel(cancelled.error()));
}

TEST_F(ManifestWalk, ARootLinkedToADirectoryIsWalked) {
  put("real/a.yaml", cm("a"));
  fs::create_directory_symlink(base_ / "real", base_ / "link");
  auto got = load((base_ / "link").string());
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(summary(*got), (base_ / "link/a.yaml").string() + " v1 ConfigMap /a\n");
}

TEST_F(ManifestWalk, WhatCannotBeReadSafelyBecomesAnIssue) {
  const auto root = base_ / "m";
  put("m/ok.yaml", cm("ok"));
  put("outside.yaml", cm("outside"));
  put("m/sub/inner.yaml", cm("inner"));
  ASSERT_EQ(::mkfifo((root / "fifo.yaml").c_str(), 0600), 0);
  fs::create_symlink("loop-b.yaml", root / "loop-a.yaml");
  fs::create_symlink("loop-a.yaml", root / "loop-b.yaml");
  fs::create_symlink(base_ / "outside.yaml", root / "escape.yaml");
  fs::create_symlink("sub/inner.yaml", root / "linked.yaml");
  fs::create_symlink("..", root / "sub" / "up");  // a directory link is never entered
  fs::create_symlink("fifo.yaml", root / "to-fifo.yaml");
  fs::create_directory(root / "dir.yaml");
  auto got = load(root.string());
  ASSERT_TRUE(got.ok()) << got.error().text();
  const auto r = root.string() + "/";
  EXPECT_EQ(summary(*got),
            r + "linked.yaml v1 ConfigMap /inner\n" + r + "ok.yaml v1 ConfigMap /ok\n" + r +
                "sub/inner.yaml v1 ConfigMap /inner\n" +  //
                "! " + r + "escape.yaml skipped: symbolic link points outside the manifest folder\n" + "! " + r +
                "fifo.yaml skipped: not a regular file\n" +  //
                "! " + r +
                "loop-a.yaml skipped: unable to resolve symbolic link: " + "Too many levels of symbolic links\n" +  //
                "! " + r +
                "loop-b.yaml skipped: unable to resolve symbolic link: " + "Too many levels of symbolic links\n" +  //
                "! " + r + "to-fifo.yaml skipped: not a regular file\n");
}

TEST_F(ManifestWalk, SizeCapsPerFileAndInTotal) {
  put("m/a.yaml", cm("a"));                                 // 51 bytes
  put("m/b.yaml", cm("b") + "# " + std::string(200, 'x'));  // too large alone
  put("m/c.yaml", cm("c"));                                 // fits
  put("m/d.yaml", cm("d"));                                 // over the total
  auto got = load((base_ / "m").string(), ManifestLimits{100, 110});
  ASSERT_TRUE(got.ok());
  const auto r = (base_ / "m").string() + "/";
  EXPECT_EQ(summary(*got), r + "a.yaml v1 ConfigMap /a\n" + r + "c.yaml v1 ConfigMap /c\n" + "! " + r +
                               "b.yaml skipped: file is larger than 100 bytes\n" + "! " + r +
                               "d.yaml skipped: manifest files exceed 110 bytes in total\n");
}

TEST_F(ManifestWalk, AnUnreadableDirectoryIsAnIssue) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  put("m/a.yaml", cm("a"));
  put("m/locked/b.yaml", cm("b"));
  fs::permissions(base_ / "m/locked", fs::perms::none);
  auto got = load((base_ / "m").string());
  fs::permissions(base_ / "m/locked", fs::perms::owner_all);
  ASSERT_TRUE(got.ok());
  const auto r = (base_ / "m").string() + "/";
  EXPECT_EQ(summary(*got), r + "a.yaml v1 ConfigMap /a\n! " + r + "locked Permission denied\n");
}

}  // namespace
}  // namespace lumavane::filesystem
