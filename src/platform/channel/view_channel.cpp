#include "platform/channel/view_channel.h"

#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/unique_fd.h"
#include "platform/channel/invoke_router.h"
#include "platform/channel/ipc_body.h"
#include "platform/channel/page_extension.h"
#include "platform/core/assets.h"
#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "protocol/channel.h"

namespace platform {

namespace {

void reply(WebKitUserMessage* message, bool ok, const std::string& json_text) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(protocol::kInvoke.name,
                                       g_variant_new("(bs)", ok, json_text.c_str())));
}

// The arguments of every call the program holds and has not answered yet, from all its views,
// at most this many bytes together: a call that would go over is refused before it is read.
// Far above the largest piece an installer arrives in, and the page side's single calls.
constexpr std::uint64_t kMaxArgumentsInFlight = std::uint64_t{512} << 20;
std::atomic<std::uint64_t> arguments_in_flight{0};

// Takes `size` bytes of the allowance; false (taking nothing) when they do not fit.
bool reserve_in_flight(std::uint64_t size) {
  std::uint64_t held = arguments_in_flight.load();
  do {
    if (size > kMaxArgumentsInFlight - std::min(held, kMaxArgumentsInFlight)) return false;
  } while (!arguments_in_flight.compare_exchange_weak(held, held + size));
  return true;
}

// The one answer a call gets. Dropping it unanswered rejects, so no promise stays pending; an
// answer from another thread is carried to the main thread, where the engine wants it.
class PendingAnswer {
 public:
  PendingAnswer(GRef<WebKitUserMessage> message, std::string command, std::uint64_t reserved)
      : message_(std::move(message)), command_(std::move(command)), reserved_(reserved) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    if (message_) finish(false, json_text("command " + command_ + " returned without an answer"));
  }

  void finish(bool ok, std::string json_text) {
    // Answered: its arguments are the handler's now, or gone.
    arguments_in_flight -= std::exchange(reserved_, 0);
    auto answer =
        std::make_unique<Answer>(Answer{std::exchange(message_, {}), ok, std::move(json_text)});
    if (!answer->message) return;
    if (g_main_context_is_owner(g_main_context_default())) {
      reply(answer->message.get(), answer->ok, answer->json_text);
      return;
    }
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) {
          const auto& answer = *static_cast<Answer*>(data);
          reply(answer.message.get(), answer.ok, answer.json_text);
          return G_SOURCE_REMOVE;
        },
        handed_to_glib(std::move(answer)), &destroy_handed<Answer>);
  }

 private:
  struct Answer {
    GRef<WebKitUserMessage> message;
    bool ok;
    std::string json_text;
  };
  GRef<WebKitUserMessage> message_;
  std::string command_;
  std::uint64_t reserved_;  // bytes of the allowance in flight, given back with the answer
};

// Calls reach the router one at a time, in the order the page sent them, even though their
// arguments take different times to decode.
class CallQueue {
 public:
  struct Slot {
    std::optional<IncomingCall> call;  // set once the arguments have been decoded
  };
  std::shared_ptr<Slot> reserve() {
    slots_.push_back(std::make_shared<Slot>());
    return slots_.back();
  }
  void deliver_ready(const std::weak_ptr<AppState*>& self) {
    while (!slots_.empty() && slots_.front()->call) {
      IncomingCall call = std::move(*slots_.front()->call);
      slots_.pop_front();
      // A call that outlives the application is dropped, and so rejected by its responder.
      if (auto app = self.lock(); app && *app) route_call(**app, std::move(call));
    }
  }

 private:
  std::deque<std::shared_ptr<Slot>> slots_;
};

struct ViewChannel {
  std::weak_ptr<AppState*> self;
  std::string label;
  // Shared with the decodes under way, which may finish after the view has gone.
  std::shared_ptr<CallQueue> queue = std::make_shared<CallQueue>();
};

base::Result<Payload> decode(BodyKind kind, GVariant* body) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_variant_get_fixed_array(body, &size, 1));
  return decode_body(kind, std::string(data ? data : "", size));
}

// Arguments the page side put in a memory file of their own (it does so for large ones), of
// `size` bytes as the file said when the call arrived (sealed: it cannot change).
// Reads all `size` bytes of `file` into `buffer` (a string or a byte vector of that size).
template <typename Buffer>
bool read_all(const base::UniqueFd& file, Buffer& buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n =
        pread(file.get(), buffer.data() + done, buffer.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

base::Result<Payload> decode(BodyKind kind, const base::UniqueFd& file, std::uint64_t size) {
  // Raw bytes go straight into the payload's own buffer: one copy of them, not two.
  if (kind == BodyKind::Bytes) {
    Bytes bytes(static_cast<std::size_t>(size));
    if (!read_all(file, bytes)) return base::fail("failed to read the arguments");
    return Payload(std::move(bytes));
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!read_all(file, text)) return base::fail("failed to read the arguments");
  return decode_body(kind, std::move(text));
}

// What a worker decodes, and where the call waits for it.
struct Decoding {
  std::weak_ptr<AppState*> self;
  std::shared_ptr<CallQueue> queue;
  std::shared_ptr<CallQueue::Slot> slot;
  IncomingCall call;
  GUniquePtr<GVariant> body;
  base::UniqueFd file;  // holds the arguments instead of `body` when open
  std::uint64_t file_size = 0;
  BodyKind kind;
};

void decode_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& decoding = *static_cast<Decoding*>(data);
  decoding.call.payload = decoding.file ? decode(decoding.kind, decoding.file, decoding.file_size)
                                        : decode(decoding.kind, decoding.body.get());
  decoding.body.reset();
  decoding.file.reset();
  g_task_return_boolean(task, TRUE);
}

void receive_call(ViewChannel& channel, WebKitWebView* webview, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kInvoke.parameters))) {
    reply(message, false, json_text("malformed call"));
    return;
  }
  const char *command = nullptr, *origin = nullptr, *kind_name = nullptr;
  GVariant* body_value = nullptr;
  g_variant_get(parameters, "(&s&s&s@ay)", &command, &origin, &kind_name, &body_value);
  GUniquePtr<GVariant> body(body_value);
  // The page side refuses such names before they leave the page; one arriving here came by
  // some other way, and is answered without being judged or echoed.
  if (std::any_of(command, command + std::strlen(command),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    reply(message, false, json_text("command name has a control character"));
    return;
  }
  base::UniqueFd file;
  if (GUnixFDList* files = webkit_user_message_get_fd_list(message);
      files && g_unix_fd_list_get_length(files) > 0) {
    // Taken out of the list rather than duplicated: the message is freed on the UI thread, and
    // the last close of a memory file frees its pages, megabytes for a large call. Ours is
    // closed on the worker once the arguments are read.
    gint count = 0;
    g_autofree gint* taken = g_unix_fd_list_steal_fds(files, &count);
    file = base::UniqueFd(count > 0 ? taken[0] : -1);
    for (gint i = 1; i < count; ++i) ::close(taken[i]);
    if (!file) {
      reply(message, false, json_text("failed to read the arguments"));
      return;
    }
  }

  auto app = channel.self.lock();
  if (!app || !*app) {
    reply(message, false, json_text(protocol::refusal_text(command)));
    return;
  }
  // Judged by the engine's word on the window (the view the message came from) and the page
  // side's on the document's origin (the page side refuses such calls itself, so one arriving
  // here came by some other way); by the router, and before large arguments are decoded.
  policy::Origin caller = policy::Origin::from_serialized(origin);
  const bool large = file || g_variant_get_size(body.get()) >= protocol::kLargeArguments;
  if (auto refusal = large ? judge_call(**app, command, webview, caller) : std::nullopt) {
    reply(message, false, json_text(*refusal));
    return;
  }
  auto kind = body_kind(kind_name);
  if (!kind) {
    reply(message, false, json_text("unsupported ipc body"));
    return;
  }
  std::uint64_t size = g_variant_get_size(body.get());
  if (file) {
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || status.st_size < 0) {
      reply(message, false, json_text("failed to read the arguments"));
      return;
    }
    size = static_cast<std::uint64_t>(status.st_size);
  }
  if (!reserve_in_flight(size)) {
    reply(message, false,
          json_text("arguments too large: " + std::to_string(size) + " bytes, with " +
                    std::to_string(arguments_in_flight.load()) +
                    " bytes of other calls in flight; the limit is " +
                    std::to_string(kMaxArgumentsInFlight) + " bytes in all"));
    return;
  }

  auto pending = std::make_shared<PendingAnswer>(GRef<WebKitUserMessage>::ref(message),
                                                 std::string(command), size);
  Responder responder(
      [pending](bool ok, std::string json_text) { pending->finish(ok, std::move(json_text)); });
  IncomingCall call{command, base::fail("no arguments yet"), std::move(responder), webview,
                    std::move(caller)};
  auto slot = channel.queue->reserve();

  if (!large) {
    call.payload = decode(*kind, body.get());
    slot->call = std::move(call);
    channel.queue->deliver_ready(channel.self);
    return;
  }
  auto decoding =
      std::make_unique<Decoding>(Decoding{channel.self, channel.queue, slot, std::move(call),
                                          std::move(body), std::move(file), size, *kind});
  // A view closed while the arguments decode leaves the call with no window, which the router
  // then refuses, rather than with a dangling pointer.
  g_object_add_weak_pointer(G_OBJECT(webview),
                            reinterpret_cast<gpointer*>(&decoding->call.webview));
  auto task = GRef<GTask>::adopt(g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto& decoding = *static_cast<Decoding*>(g_task_get_task_data(G_TASK(result)));
        if (decoding.call.webview) {
          g_object_remove_weak_pointer(G_OBJECT(decoding.call.webview),
                                       reinterpret_cast<gpointer*>(&decoding.call.webview));
        }
        decoding.slot->call = std::move(decoding.call);
        decoding.queue->deliver_ready(decoding.self);
      },
      nullptr));
  g_task_set_task_data(task.get(), handed_to_glib(std::move(decoding)), &destroy_handed<Decoding>);
  g_task_run_in_thread(task.get(), &decode_on_worker);
}

// The page side judges its calls with the policy it was handed and the label named here.
void answer_window(const ViewChannel& channel, WebKitUserMessage* message) {
  webkit_user_message_send_reply(
      message,
      webkit_user_message_new(protocol::kWindow.name, g_variant_new("(s)", channel.label.c_str())));
}

gboolean on_message(ViewChannel& channel, WebKitWebView* webview, WebKitUserMessage* message) {
  const std::string_view name = webkit_user_message_get_name(message);
  if (name == protocol::kInvoke.name) {
    receive_call(channel, webview, message);
  } else if (name == protocol::kWindow.name) {
    answer_window(channel, message);
  } else {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void connect_page_channel(AppState& app, WebKitWebView* webview, std::string label) {
  connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      webview, "user-message-received",
      [channel = ViewChannel{app.self, std::move(label)}](WebKitWebView* view,
                                                          WebKitUserMessage* message) mutable {
        return on_message(channel, view, message);
      });
}

void deliver_to_document(WebKitWebView* webview, const std::string& document,
                         const std::vector<std::uint64_t>& handlers, const std::string& event,
                         const std::string& payload_json, std::function<void(bool)> done) {
  GVariant* ids = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, handlers.data(), handlers.size(),
                                            sizeof(std::uint64_t));
  GVariant* parameters =
      g_variant_new("(s@atss)", document.c_str(), ids, event.c_str(), payload_json.c_str());
  auto callback = std::make_unique<std::function<void(bool)>>(std::move(done));
  webkit_web_view_send_message_to_page(
      webview, webkit_user_message_new(protocol::kEvent.name, parameters), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> done(
            static_cast<std::function<void(bool)>*>(data));
        auto reply = GRef<WebKitUserMessage>::adopt(
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        GVariant* present = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
        (*done)(present && g_variant_is_of_type(present, G_VARIANT_TYPE_BOOLEAN) &&
                g_variant_get_boolean(present));
      },
      handed_to_glib(std::move(callback)));
}

}  // namespace platform
