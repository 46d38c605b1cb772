#include "platform/ipc_scheme.h"

#include <libsoup/soup.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/gobject_ptr.h"
#include "platform/ipc_body.h"

namespace platform {

namespace {

constexpr std::string_view kEndpoint = "ipc://localhost/";

std::string header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

// Sends one response. The body is handed to the engine without a copy.
void respond(WebKitURISchemeRequest* request, unsigned status, const std::string& origin,
             std::string body) {
  auto* owned = new std::string(std::move(body));
  const auto size = static_cast<gint64>(owned->size());
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(
      g_bytes_new_with_free_func(
          owned->data(), owned->size(),
          [](gpointer data) { delete static_cast<std::string*>(data); }, owned),
      &g_bytes_unref);
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));

  auto response =
      GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page may read the answer only because the answer names its own origin.
  if (!origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  }
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The one answer a request gets. Dropping it unanswered rejects, so no promise stays pending;
// an answer from another thread is carried to the main thread, where the engine wants it.
class PendingAnswer {
 public:
  PendingAnswer(GRef<WebKitURISchemeRequest> request, std::string origin, std::string command)
      : request_(std::move(request)), origin_(std::move(origin)), command_(std::move(command)) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    if (request_) finish(false, json_text("command " + command_ + " returned without an answer"));
  }

  void finish(bool ok, std::string json_text) {
    auto answer = std::make_unique<Answer>(
        Answer{std::exchange(request_, {}), std::move(origin_), ok, std::move(json_text)});
    if (!answer->request) return;
    if (g_main_context_is_owner(g_main_context_default())) {
      send(*answer);
      return;
    }
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
          send(*static_cast<Answer*>(data));
          return G_SOURCE_REMOVE;
        },
        answer.release(), [](gpointer data) { delete static_cast<Answer*>(data); });
  }

 private:
  struct Answer {
    GRef<WebKitURISchemeRequest> request;
    std::string origin;
    bool ok;
    std::string json_text;
  };
  static void send(Answer& answer) {
    respond(answer.request.get(), answer.ok ? 200 : 400, answer.origin,
            std::move(answer.json_text));
  }

  GRef<WebKitURISchemeRequest> request_;
  std::string origin_;
  std::string command_;
};

// "ipc://localhost/<percent-encoded command>?<body kind>&<body size>"
struct Target {
  std::string command;
  BodyKind kind;
  std::size_t size_hint;
};
std::optional<Target> parse_target(std::string_view uri) {
  if (!uri.starts_with(kEndpoint)) return std::nullopt;
  uri.remove_prefix(kEndpoint.size());
  const std::size_t query = uri.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  std::string_view parameters = uri.substr(query + 1);
  const std::size_t amp = parameters.find('&');
  auto kind = body_kind(parameters.substr(0, amp));
  if (!kind) return std::nullopt;
  std::size_t size_hint = 0;
  if (amp != std::string_view::npos) {
    const std::string_view digits = parameters.substr(amp + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size_hint);
    if (error != std::errc() || end != digits.data() + digits.size()) {
      size_hint = 0;
    }
  }
  const std::string encoded(uri.substr(0, query));
  GUniquePtr<char> command(g_uri_unescape_string(encoded.c_str(), nullptr));
  // Names travel back in JSON answers, so they must be text.
  if (!command || !g_utf8_validate(command.get(), -1, nullptr)) return std::nullopt;
  return Target{command.get(), *kind, size_hint};
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const CallSink& sink = *static_cast<CallSink*>(data);
  const std::string origin = header(request, "Origin");
  const std::string_view method = webkit_uri_scheme_request_get_http_method(request);

  if (method == "OPTIONS") {
    respond(request, 204, origin, "");
    return;
  }
  // Only the page interface's POST counts as a call; an address typed, linked or loaded as a
  // resource never reaches a command.
  if (method != "POST") {
    respond(request, 405, origin, json_text("ipc calls are POST requests"));
    return;
  }
  auto target = parse_target(webkit_uri_scheme_request_get_uri(request));
  if (!target) {
    respond(request, 400, origin, json_text("malformed ipc address"));
    return;
  }
  auto stream = GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  auto body = read_body(stream.get(), target->size_hint);
  if (!body) {
    respond(request, 400, origin, json_text("failed to read the arguments"));
    return;
  }
  // Arguments that do not decode are the router's to answer, after the policy has judged the
  // caller: a refused page learns nothing but its refusal.
  auto payload = decode_body(target->kind, std::move(*body));

  auto pending = std::make_shared<PendingAnswer>(GRef<WebKitURISchemeRequest>::ref(request), origin,
                                                 target->command);
  Responder responder(
      [pending](bool ok, std::string json_text) { pending->finish(ok, std::move(json_text)); });
  sink(IncomingCall{std::move(target->command), std::move(payload), std::move(responder),
                    webkit_uri_scheme_request_get_web_view(request), classify_origin(origin)});
}

}  // namespace

CallerOrigin classify_origin(const std::string& origin_header) {
  if (origin_header == kAppLocalOrigin) return CallerOrigin{true, {}};
  return CallerOrigin{false, origin_header};
}

void register_ipc_scheme(WebKitWebContext* context, CallSink sink) {
  webkit_web_context_register_uri_scheme(
      context, kIpcScheme, &on_request, new CallSink(std::move(sink)),
      [](gpointer data) { delete static_cast<CallSink*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure, so https pages may call it without mixed-content blocking; CORS-enabled, so fetch
  // reaches it at all and the engine attaches the caller's Origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
}

}  // namespace platform
