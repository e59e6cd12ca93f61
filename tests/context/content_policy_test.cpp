/*
 * Checks the content security policy sent with the page, the server that delivers it, and the
 * application facts and permissions beside it. On each serve of the shell a new nonce goes into
 * both the markup and the policy, and the hashes of the inline scripts are added, so header and
 * body have to agree for a browser to run them. The helper functions are tested first with small
 * inputs, then together through serve_page_request. The final tests cover the window description
 * and which host commands the main window may call.
 */
#include "context/content_policy.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "test_page_assets.h"

namespace korvane {
namespace {

TEST(ContentPolicy, TheBasePolicyHasTheFiveDirectivesInOrder) {
  EXPECT_EQ(base_content_policy(),
            "default-src 'self'; img-src 'self' asset: http://asset.localhost https://asset.localhost data: blob:; "
            "style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost "
            "https://ipc.localhost");
}

TEST(ContentPolicy, APageGetsItsHashesInDefaultSrcAndTheNonceInStyleSrc) {
  const std::string_view hashes[] = {"'sha256-A'", "'sha256-B'", "'sha256-A'"};
  // The repeated hash A is listed once, new sources go to the end of their directive, and font-src
  // is left alone.
  EXPECT_EQ(policy_for_page("default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'", hashes, "n0nce"),
            "default-src 'self' 'sha256-A' 'sha256-B'; style-src 'self' 'unsafe-inline' 'nonce-n0nce'; font-src 'self'");
  // Directives that are missing get appended, here default-src with just the hashes and style-src
  // with just the nonce.
  EXPECT_EQ(policy_for_page("img-src data:", hashes, "x"), "img-src data:; default-src 'sha256-A' 'sha256-B'; style-src 'nonce-x'");
}

TEST(ContentPolicy, NoncesAreFreshAndSafeInAnAttribute) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string nonce = new_style_nonce();
    EXPECT_EQ(nonce.size(), 22u);
    // None of these characters needs escaping inside a quoted attribute or a policy source, so the
    // nonce can be pasted in as it is.
    EXPECT_EQ(nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
    seen.insert(nonce);
  }
  // A set drops repeats, so one duplicate among the 50 nonces would leave fewer entries.
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(apply_style_nonce("<style nonce=\"__KORVANE_STYLE_NONCE__\"></style>__KORVANE_STYLE_NONCE__", "abc"),
            "<style nonce=\"abc\"></style>abc");
}

TEST(ContentPolicy, InlineScriptsAreFoundExactlyAndScriptsWithSrcSkipped) {
  // The tag name matches in any case, but "scripts" is another tag. data-src does not count as
  // src, while a src without a value does. The text keeps its line breaks, because a browser
  // hashes the exact characters between the tags.
  const std::string html =
      "<head><SCRIPT>a()</SCRIPT><script type=\"module\" src=\"/x.js\"></script>"
      "<script data-src=\"y\">\n b();\n</script><scripts>no</scripts><script\tdefer>c</script >"
      "<script src>d</script></head>";
  EXPECT_EQ(inline_script_texts(html), (std::vector<std::string>{"a()", "\n b();\n", "c"}));
  EXPECT_TRUE(inline_script_texts("<script>never closed").empty());
}

TEST(ContentPolicy, Sha256SourcesMatchKnownDigests) {
  // Known SHA-256 digests in standard base64, with +, / and padding, unlike the alphabet of the
  // nonce.
  EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(sha256_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(PageServer, TheShellGetsItsPolicyAndAFreshNonceEachServe) {
  const AppContext context = build_context(test_page_assets());
  const PageResponse first = serve_page_request(context, "/");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(first.body.find("__KORVANE_STYLE_NONCE__"), std::string::npos);
  // Both inline scripts of the page and both bridge scripts are listed.
  for (const char* script : {"window.__hashedRan = true;", "window.__unlistedRan = true;"}) {
    EXPECT_NE(first.content_policy.find(sha256_source(script)), std::string::npos) << script;
  }
  EXPECT_EQ(test_page_assets().bridge_script_hashes.size(), 2u);
  for (std::string_view hash : test_page_assets().bridge_script_hashes) {
    EXPECT_NE(first.content_policy.find(hash), std::string::npos);
  }
  const std::size_t nonce_at = first.content_policy.find("'nonce-");
  ASSERT_NE(nonce_at, std::string::npos);
  // "'nonce-" is 7 characters long, so the value starts 7 past the match and runs for the 22
  // characters checked above.
  const std::string nonce = first.content_policy.substr(nonce_at + 7, 22);
  EXPECT_NE(first.body.find("<style nonce=\"" + nonce + "\">"), std::string::npos);
  const PageResponse second = serve_page_request(context, "/index.html");
  // "/" and "/index.html" both give the shell, and the nonce of the first response must not turn
  // up again in the second.
  EXPECT_EQ(second.content_policy.find(nonce), std::string::npos);

  const PageResponse script = serve_page_request(context, "/assets/app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  // The policy comes with the page itself, so a script file is served without one.
  EXPECT_TRUE(script.content_policy.empty());
  EXPECT_EQ(script.body, "window.__moduleRan = true;\ndocument.getElementById('root').textContent = 'ready';\n");
  EXPECT_EQ(serve_page_request(context, "/missing.js").status, 404);
  // The ".." is not folded away: this would otherwise reach the existing "/index.html" and answer
  // 200.
  EXPECT_EQ(serve_page_request(context, "/../index.html").status, 404);
}

TEST(AppContext, DescribesTheApplicationAndItsWindow) {
  const AppContext context = build_context(test_page_assets());
  EXPECT_EQ(context.product_name, "Korvane");
  EXPECT_EQ(context.version, "1.1.0");
  EXPECT_EQ(context.identifier, "com.ravelostudio.korvane");
  EXPECT_EQ(context.main_window.label, "main");
  EXPECT_EQ(context.main_window.width, 1400);
  EXPECT_EQ(context.main_window.min_height, 700);
  EXPECT_FALSE(context.main_window.visible);
  // The double-brace parts stay in the address as literal text; just the host is filled in here.
  EXPECT_EQ(update_endpoint_for_host("updates.example"),
            "https://updates.example/updates/{{target}}-{{arch}}/{{current_version}}.json");
  EXPECT_EQ(update_endpoint_for_host(""), "");
  // The shipped page carries the 32 x 32 RGBA window icon.
  ASSERT_TRUE(embedded_page_assets().window_icon.has_value());
  EXPECT_EQ(embedded_page_assets().window_icon->width, 32u);
  // Four bytes per pixel: 32 * 32 * 4 = 4096.
  EXPECT_EQ(embedded_page_assets().window_icon->pixels.size(), 32u * 32u * 4u);
}

TEST(Capability, AllowsExactlyItsOperationsForTheMainWindow) {
  const Capability& capability = main_window_capability();
  // value() throws for a command that does not parse, so op is for well-formed commands only. The
  // malformed ones below call parse_host_command directly.
  const auto op = [](std::string_view command) { return parse_host_command(command).value(); };
  EXPECT_TRUE(capability_allows(capability, "main", op("plugin:window|set_size")));
  EXPECT_TRUE(capability_allows(capability, "main", op("plugin:dialog|open")));
  EXPECT_FALSE(capability_allows(capability, "main", op("plugin:window|minimize")));
  EXPECT_FALSE(capability_allows(capability, "main", op("plugin:window|close")));
  EXPECT_FALSE(capability_allows(capability, "main", op("plugin:event|emit")));
  // The same operation is allowed for "main" above, so the window label alone decides this
  // refusal.
  EXPECT_FALSE(capability_allows(capability, "other", op("plugin:window|set_size")));
  EXPECT_FALSE(parse_host_command("window|set_size").has_value());
  EXPECT_FALSE(parse_host_command("plugin:window|").has_value());
  EXPECT_EQ(host_operation_refusal(op("plugin:window|minimize")), "window.minimize not allowed");
}

}  // namespace
}  // namespace korvane
