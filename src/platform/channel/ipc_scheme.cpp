#include "platform/channel/ipc_scheme.h"

#include <libsoup/soup.h>

#include <charconv>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/app/scheme_response.h"
#include "platform/channel/ipc_body.h"
#include "platform/gobject_ptr.h"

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
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page may read the answer only because the answer names its own origin.
  if (!origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  }
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  finish_scheme_request(request, status, "application/json", bytes_taking(std::move(body)).get(),
                        headers);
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

// What the engine hands over for one request body, carried to a worker thread and back.
struct BodyJob {
  GRef<GInputStream> stream;  // null: the request had no body
  BodyKind kind;
  std::size_t size_hint;
  std::optional<base::Result<Payload>> payload;  // unset: the stream failed
};

// The body is read and decoded on a worker, so the UI thread stays free while the bytes arrive.
// GIO's own default read_async runs a stream's read function on a worker thread too, so every
// GInputStream, the engine's included, must bear being read off the main thread.
void read_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& job = *static_cast<BodyJob*>(data);
  if (auto body = read_body(job.stream.get(), job.size_hint)) {
    job.payload = decode_body(job.kind, std::move(*body));
  }
  g_task_return_boolean(task, TRUE);
}

// Calls reach the sink one at a time, in the order their requests arrived, even though their
// bodies come in at different speeds.
class CallQueue {
 public:
  explicit CallQueue(CallSink sink) : sink_(std::move(sink)) {}

  struct Slot {
    std::optional<IncomingCall> call;  // set once the body has been read
  };
  std::shared_ptr<Slot> reserve() {
    slots_.push_back(std::make_shared<Slot>());
    return slots_.back();
  }
  void deliver_ready() {
    while (!slots_.empty() && slots_.front()->call) {
      IncomingCall call = std::move(*slots_.front()->call);
      slots_.pop_front();
      sink_(std::move(call));
    }
  }

 private:
  CallSink sink_;
  std::deque<std::shared_ptr<Slot>> slots_;
};

struct Channel {
  std::string call_mark;
  CallGate gate;
  // Shared with the reads under way, which may finish after the scheme is gone.
  std::shared_ptr<CallQueue> queue;
};

// Which bodies may be read. The engine gives no public way to see what a body is made of, and
// webkit_uri_scheme_request_get_http_body crashes the process (it resolves blob references,
// which this process cannot) when the body holds a Blob, a File or a FormData with either. Such a
// request looks exactly like one with a typed-array body: same method, no Content-Type, no
// Content-Length, the same headers otherwise; nothing the engine hands over before the body
// tells them apart, and any page may write any safelisted header over a Blob body. So a body is
// read only when its request carries the call mark: a secret made once per process, written
// into the page interface's script (which pages cannot read) and sent by it as the
// Content-Language of every call (a safelisted header, so no preflight), and only over the
// bodies it built itself, a string or a typed array. A request without the mark, from whatever
// page, is answered "unsupported ipc body" and its body never asked for.
constexpr const char* kCallMarkHeader = "Content-Language";

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  Channel& channel = *static_cast<Channel*>(data);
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
  // Judged from what the engine vouches for, before the body is touched: a refused call costs
  // the same whatever it carries, and its body is never fetched.
  WebKitWebView* webview = webkit_uri_scheme_request_get_web_view(request);
  CallerOrigin caller = classify_origin(origin);
  if (auto refusal = channel.gate(target->command, webview, caller)) {
    respond(request, 400, origin, json_text(*refusal));
    return;
  }
  if (header(request, kCallMarkHeader) != channel.call_mark) {
    respond(request, 400, origin, json_text("unsupported ipc body"));
    return;
  }

  auto pending = std::make_shared<PendingAnswer>(GRef<WebKitURISchemeRequest>::ref(request), origin,
                                                 target->command);
  Responder responder(
      [pending](bool ok, std::string json_text) { pending->finish(ok, std::move(json_text)); });
  auto slot = channel.queue->reserve();

  struct Arrival {
    std::shared_ptr<CallQueue> queue;
    std::shared_ptr<CallQueue::Slot> slot;
    IncomingCall call;
  };
  auto* arrival =
      new Arrival{channel.queue, slot,
                  IncomingCall{std::move(target->command), base::fail("no arguments yet"),
                               std::move(responder), webview, std::move(caller)}};
  auto* job =
      new BodyJob{GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request)),
                  target->kind, target->size_hint, std::nullopt};
  // A view closed while the body is read leaves the call with no window, which the router then
  // refuses, rather than with a dangling pointer.
  if (webview) {
    g_object_add_weak_pointer(G_OBJECT(webview),
                              reinterpret_cast<gpointer*>(&arrival->call.webview));
  }
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Arrival> arrival(static_cast<Arrival*>(data));
        auto& job = *static_cast<BodyJob*>(g_task_get_task_data(G_TASK(result)));
        if (arrival->call.webview) {
          g_object_remove_weak_pointer(G_OBJECT(arrival->call.webview),
                                       reinterpret_cast<gpointer*>(&arrival->call.webview));
        }
        // The request's body has been read (or has failed); the stream goes now, on this thread.
        job.stream = {};
        // Arguments that do not decode are the router's to answer, like any other call's.
        arrival->call.payload =
            job.payload ? std::move(*job.payload)
                        : base::Result<Payload>(base::fail("failed to read the arguments"));
        arrival->slot->call = std::move(arrival->call);
        arrival->queue->deliver_ready();
      },
      arrival);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<BodyJob*>(data); });
  g_task_run_in_thread(task, &read_on_worker);
  g_object_unref(task);
}

}  // namespace

CallerOrigin classify_origin(const std::string& origin_header) {
  if (origin_header == kAppLocalOrigin) return CallerOrigin{true, {}};
  return CallerOrigin{false, origin_header};
}

void register_ipc_scheme(WebKitWebContext* context, std::string call_mark, CallGate gate,
                         CallSink sink) {
  webkit_web_context_register_uri_scheme(context, kIpcScheme, &on_request,
                                         new Channel{std::move(call_mark), std::move(gate),
                                                     std::make_shared<CallQueue>(std::move(sink))},
                                         [](gpointer data) { delete static_cast<Channel*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure, so https pages may call it without mixed-content blocking; CORS-enabled, so fetch
  // reaches it at all and the engine attaches the caller's Origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
}

}  // namespace platform
