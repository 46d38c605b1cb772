#include "platform/channel/view_channel.h"

#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
#include "protocol/channel.h"

namespace platform {

namespace {

void reply(WebKitUserMessage* message, bool ok, const std::string& json_text) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(protocol::kInvoke.name,
                                       g_variant_new("(bs)", ok, json_text.c_str())));
}

// The one answer a call gets. Dropping it unanswered rejects, so no promise stays pending; an
// answer from another thread is carried to the main thread, where the engine wants it.
class PendingAnswer {
 public:
  PendingAnswer(GRef<WebKitUserMessage> message, std::string command)
      : message_(std::move(message)), command_(std::move(command)) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    if (message_) finish(false, json_text("command " + command_ + " returned without an answer"));
  }

  void finish(bool ok, std::string json_text) {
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
        answer.release(),
        [](gpointer data) { std::unique_ptr<Answer>(static_cast<Answer*>(data)); });
  }

 private:
  struct Answer {
    GRef<WebKitUserMessage> message;
    bool ok;
    std::string json_text;
  };
  GRef<WebKitUserMessage> message_;
  std::string command_;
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

// Arguments the page side put in a memory file of their own (it does so for large ones).
constexpr off_t kMaxFileBodySize = off_t{4} << 30;
base::Result<Payload> decode(BodyKind kind, const base::UniqueFd& file) {
  struct stat status {};
  if (fstat(file.get(), &status) != 0 || status.st_size < 0) {
    return base::fail("failed to read the arguments");
  }
  if (status.st_size > kMaxFileBodySize) return base::fail("arguments too large");
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        pread(file.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return base::fail("failed to read the arguments");
    done += static_cast<std::size_t>(n);
  }
  return decode_body(kind, std::move(bytes));
}

// What a worker decodes, and where the call waits for it.
struct Decoding {
  std::weak_ptr<AppState*> self;
  std::shared_ptr<CallQueue> queue;
  std::shared_ptr<CallQueue::Slot> slot;
  IncomingCall call;
  GUniquePtr<GVariant> body;
  base::UniqueFd file;  // holds the arguments instead of `body` when open
  BodyKind kind;
};

void decode_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& decoding = *static_cast<Decoding*>(data);
  decoding.call.payload = decoding.file ? decode(decoding.kind, decoding.file)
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

  auto pending =
      std::make_shared<PendingAnswer>(GRef<WebKitUserMessage>::ref(message), std::string(command));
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
  auto decoding = std::make_unique<Decoding>(Decoding{
      channel.self, channel.queue, slot, std::move(call), std::move(body), std::move(file), *kind});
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

gboolean on_message(WebKitWebView* webview, WebKitUserMessage* message, gpointer data) {
  auto& channel = *static_cast<ViewChannel*>(data);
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
  g_signal_connect_data(
      webview, "user-message-received", G_CALLBACK(&on_message),
      new ViewChannel{app.self, std::move(label)},
      [](gpointer data, GClosure*) {
        std::unique_ptr<ViewChannel>(static_cast<ViewChannel*>(data));
      },
      GConnectFlags(0));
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
      callback.release());
}

}  // namespace platform
