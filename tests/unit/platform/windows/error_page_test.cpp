// The program's page for a panel that did not arrive: the one case it keeps, its fields escaped,
// every cause with words of its own in the shipped page, and the causes read from the
// engine's errors.
#include "platform/windows/error_page.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/windows/load_failure.h"

namespace {

using platform::LoadFailure;

// Placeholders stand both inside the sections and in the foot, which is kept for every cause.
// There is deliberately no "portal" section, so that cause can test the fallback.
constexpr char kTemplate[] =
    "<p>head</p>"
    "<section data-case=\"unreachable\">cannot reach</section>"
    "<section data-case=\"proxy-refused\">refused ({status})</section>"
    "<section data-case=\"untrusted\">certificate of {host}</section>"
    "<p>foot {host}</p>";

// Fields are filled in over the whole page, not just the chosen section, so the foot gets the host
// too. A placeholder without a field stays as it is: the "proxy-refused" case gives only a status,
// and "{host}" remains in its foot. Values are escaped for text and attributes alike: a<b>&"c'
// becomes a&lt;b&gt;&amp;&quot;c&#39;.
TEST(ErrorPage, KeepsTheCauseAloneWithItsFieldsEscaped) {
  const struct {
    const char* cause;
    platform::PageFields fields;
    const char* page;
  } cases[] = {
      {"proxy-refused",
       {{"status", "403"}},
       "<p>head</p><section data-case=\"proxy-refused\">refused (403)</section><p>foot {host}</p>"},
      {"untrusted",
       {{"host", "a<b>&\"c'"}},
       "<p>head</p><section data-case=\"untrusted\">certificate of a&lt;b&gt;&amp;&quot;c&#39;"
       "</section><p>foot a&lt;b&gt;&amp;&quot;c&#39;</p>"},
      // A field whose value names another field is not read again.
      {"untrusted",
       {{"host", "{status}"}, {"status", "1"}},
       "<p>head</p><section data-case=\"untrusted\">certificate of {status}</section>"
       "<p>foot {status}</p>"},
      // A cause the template does not know keeps its "unreachable" words.
      {"portal",
       {},
       "<p>head</p><section data-case=\"unreachable\">cannot reach</section>"
       "<p>foot {host}</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    EXPECT_EQ(platform::render_error_page(kTemplate, c.cause, c.fields), c.page);
  }
}

TEST(ErrorPage, TheShippedPageHasWordsForEveryCause) {
  std::ifstream file(SHIPPED_PAGE);
  std::stringstream text;
  text << file.rdbuf();
  const std::string page = text.str();
  // A file that could not be opened also reads as empty, so a wrong SHIPPED_PAGE stops the test
  // here.
  ASSERT_FALSE(page.empty());
  // The causes are listed by hand; a new LoadFailure value is checked only once it is added here.
  for (LoadFailure failure :
       {LoadFailure::kUnreachable, LoadFailure::kProxyRefused, LoadFailure::kProxySilent,
        LoadFailure::kProxySignIn, LoadFailure::kPortal, LoadFailure::kSlow, LoadFailure::kBroken,
        LoadFailure::kUntrusted}) {
    const std::string name(platform::case_name(failure));
    SCOPED_TRACE(name);
    const std::string shown = platform::render_error_page(page, name, {});
    // A cause without a section of its own would silently get the "unreachable" one, so finding
    // its own name is what shows that it has words.
    EXPECT_NE(shown.find("<section data-case=\"" + name + "\">"), std::string::npos);
    // Persian and English, one of each, and only this cause's.
    EXPECT_NE(shown.find("id=\"text-fa\""), shown.rfind("id=\"text-en\""));
    // The first and last occurrence being the same means there is no second one; a section left
    // over from another cause would bring its own and make them differ.
    EXPECT_EQ(shown.find("id=\"text-fa\""), shown.rfind("id=\"text-fa\""));
    EXPECT_EQ(shown.find("<script"), std::string::npos);
  }
}

TEST(LoadFailures, TheEnginesErrorsNameTheirCause) {
  // The domain alone does not decide: among the TLS errors NOT_TLS means unreachable, while MISC
  // and EOF mean broken. Cancellation counts as slow in both the GIO and the WebKit domain. An
  // empty cause means that the error is not the network's.
  const struct {
    GQuark domain;
    int code;
    std::optional<LoadFailure> cause;
  } cases[] = {
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::kUnreachable},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::kUnreachable},
      {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, LoadFailure::kUnreachable},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::kSlow},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadFailure::kSlow},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, LoadFailure::kSlow},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, LoadFailure::kBroken},
      {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, LoadFailure::kUnreachable},
      {G_TLS_ERROR, G_TLS_ERROR_MISC, LoadFailure::kBroken},
      {G_TLS_ERROR, G_TLS_ERROR_EOF, LoadFailure::kBroken},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, LoadFailure::kUnreachable},
      // Not the network's: a policy's refusal, a download, an unknown scheme.
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
       std::nullopt},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, std::nullopt},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, std::nullopt},
  };
  for (const auto& c : cases) {
    // The test owns the error and frees it after the call; the result is a plain value that does
    // not depend on it.
    GError* error = g_error_new_literal(c.domain, c.code, "x");
    SCOPED_TRACE(std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code));
    EXPECT_EQ(platform::failure_before_response(error), c.cause);
    g_error_free(error);
  }
  // No error at all gives no cause, so a null pointer has to be accepted.
  EXPECT_EQ(platform::failure_before_response(nullptr), std::nullopt);

  // These are statuses the proxy itself answered with. 407 asks for credentials and is kept apart
  // from the plain refusals; redirects and 511 (Network Authentication Required) point to a
  // portal.
  const struct {
    unsigned status;
    LoadFailure cause;
  } answers[] = {
      {403, LoadFailure::kProxyRefused}, {502, LoadFailure::kProxyRefused},
      {504, LoadFailure::kProxyRefused}, {407, LoadFailure::kProxySignIn},
      {302, LoadFailure::kPortal},       {307, LoadFailure::kPortal},
      {511, LoadFailure::kPortal},
  };
  for (const auto& a : answers) {
    EXPECT_EQ(platform::failure_of_proxy_answer(a.status), a.cause) << a.status;
  }
}

}  // namespace
