// GTK-free rules of the framework: origins, event names, the embedded-file
// lookup, and inline-script hashing of the embedding tool.

#include "framework/embedded_assets.hpp"
#include "framework/json_envelope.hpp"
#include "framework/page_rules.hpp"
#include "framework/reply_store.hpp"
#include "lib/origins.hpp"
#include "page_scripts.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <array>
#include <string>

namespace lumavane::framework {
namespace {

TEST(PageRules, OriginsOfUris) {
  struct Case {
    const char* uri;
    const char* origin;
  };
  const Case cases[] = {
      {"lumavane://localhost/index.html?x=1", "lumavane://localhost"},
      {"lumavane://localhost", "lumavane://localhost"},
      {"LUMAVANE://LocalHost/a", "lumavane://localhost"},
      {"http://127.0.0.1:3005/", "http://127.0.0.1:3005"},
      {"blob:lumavane://localhost/5c1e", "lumavane://localhost"},
      {"http://user@lumavane.evil/", ""},
      {"about:blank", ""},
      {"file:///etc/passwd", "file://"},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
}

TEST(PageRules, ReleaseBuildsTrustOnlyTheirOwnPage) {
  const auto release = shell::page_origins(false);
  const auto development = shell::page_origins(true);
  EXPECT_TRUE(is_allowed_origin("lumavane://localhost", release));
  EXPECT_FALSE(is_allowed_origin("http://127.0.0.1:3005", release));
  EXPECT_FALSE(is_allowed_origin("lumavane://localhost.evil", release));
  EXPECT_FALSE(is_allowed_origin("", release));
  EXPECT_TRUE(is_allowed_origin("http://127.0.0.1:3005", development));
  EXPECT_TRUE(is_allowed_origin("http://localhost:3005", development));
  EXPECT_FALSE(is_allowed_origin("http://localhost:3006", development));
}

TEST(PageRules, EventNames) {
  for (const char* good : {"pods:changed", "engine-notification", "lumavane://drag-drop", "a_b/C9"})
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  for (const char* bad : {"", "pods.changed", "a b", "x\"y", "caf\xC3\xA9"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

std::string brotli(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, LookupOrderEndsAtTheApplicationPage) {
  const std::string body = brotli("<html>app</html>");
  const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
  const std::array<EmbeddedFile, 4> files{{
      {"/404.html", "text/html", bytes, body.size(), 16, {}},
      {"/docs/index.html", "text/html", bytes, body.size(), 16, {}},
      {"/index.html", "text/html", bytes, body.size(), 16, {}},
      {"/settings.html", "text/html", bytes, body.size(), 16, {}},
  }};
  struct Case {
    const char* request;
    const char* served;
  };
  const Case cases[] = {
      {"/404.html", "/404.html"},    {"/settings", "/settings.html"},
      {"/docs", "/docs/index.html"}, {"/missing", "/index.html"},
      {"/", "/index.html"},          {"/404", "/404.html"},
  };
  for (const auto& c : cases) {
    const auto* file = find_asset(files, c.request);
    ASSERT_NE(file, nullptr) << c.request;
    EXPECT_EQ(file->path, c.served) << c.request;
  }
  EXPECT_EQ(decompress(files[0]), "<html>app</html>");
  EmbeddedFile wrong_size = files[0];
  wrong_size.size = 3;
  EXPECT_EQ(decompress(wrong_size), std::nullopt);
}

TEST(JsonWithin, WritesTheValueBetweenItsEnvelopeTexts) {
  // Texts longer than the writer's pieces come out whole.
  const std::string long_text(200'000, 'x');
  struct Case {
    const char* before;
    boost::json::value value;
    const char* after;
  };
  const Case cases[] = {
      {R"({"ok":true,"value":)", boost::json::parse(R"({"a":[1,2.5,null],"b":"\u00e9\""})"), "}"},
      {R"({"result":)", boost::json::value(nullptr), "}"},
      {"", boost::json::value(long_text), ""},
      {"[", boost::json::array{long_text, long_text, 7}, "]"},
  };
  for (const auto& c : cases) {
    const std::string expected = std::string(c.before) + boost::json::serialize(c.value) + c.after;
    EXPECT_EQ(framework::json_within(c.before, c.value, c.after), expected);
    // A value already written (whether its buffer has room for the envelope is
    // the sorting tests' concern).
    EXPECT_EQ(framework::json_within(c.before, boost::json::serialize(c.value), c.after), expected);
  }
}

TEST(EmbeddedAssets, PercentDecoding) {
  EXPECT_EQ(percent_decode("/a%20b/%5Bid%5D.html"), "/a b/[id].html");
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  EXPECT_EQ(percent_decode("/x%zz"), "/x%zz");
}

TEST(PageScripts, FindsInlineScriptsOnly) {
  const std::string html =
      "<html><head><script src=\"/a.js\" async></script><SCRIPT>one()</SCRIPT>"
      "<script id=\"x\" type=\"module\">two()</script><scripts>no</scripts>"
      "<script\n data-src=\"x\">three()</script></head></html>";
  const auto scripts = tools::inline_scripts(html);
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], "one()");
  EXPECT_EQ(scripts[1], "two()");
  EXPECT_EQ(scripts[2], "three()");
}

TEST(PageScripts, HashSourceIsBase64OfSha256) {
  // Known digest: SHA-256 of "alert('Hello, world.');".
  EXPECT_EQ(tools::csp_hash_source("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
  EXPECT_EQ(tools::csp_hash_source("").size(), 53u);
}

TEST(ReplyStore, EachAnswerIsReadOnceAtItsOwnPath) {
  const std::string first = keep_reply("first answer");
  const std::string second = keep_reply("second answer");
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind("/.lumavane-reply/", 0), 0u) << first;
  EXPECT_EQ(first.size(), std::string("/.lumavane-reply/").size() + 32) << first;
  EXPECT_EQ(take_reply(second), "second answer");
  EXPECT_EQ(take_reply(second), std::nullopt);
  EXPECT_EQ(take_reply(first), "first answer");
  for (std::string_view other : {"", "/", "/.lumavane-reply/", "/index.html"}) {
    EXPECT_EQ(take_reply(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace lumavane::framework
