#include "page/channel.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ownership/gobject_ptr.h"
#include "page/call_body.h"
#include "page/frame_reports.h"
#include "page/scripts.h"
#include "policy/wire.h"
#include "protocol/channel.h"

namespace page {

using ownership::GRef;
using ownership::handed_to_glib;

namespace {

static_assert(sizeof(gsize) >= sizeof(guint64), "page ids travel as a function's user data");

// A call whose answer is on its way, or that waits for the page to learn its window.
struct Call {
  std::string command;
  std::string origin;
  GRef<JSCValue> args, rest, raw;  // rest and raw: see split() in interface.js; may be null
  GRef<JSCValue> resolve, reject;
};

struct PageState {
  // The top frame, as the engine last named it when a document's window object was cleared.
  GRef<WebKitFrame> top_frame;
  // Unset until the program has named the page's window (an empty optional inside: no window
  // took the page, and every call is refused); calls made before then wait, in order.
  std::optional<std::optional<std::string>> window;
  std::deque<Call> waiting;
  // The question is on its way. It is asked by the first call, not when the page is made: a
  // page made for a load that moves to another web process (a response with
  // Cross-Origin-Opener-Policy, a cross-site navigation) exists first as a provisional page,
  // whose messages the program never answers.
  bool asking = false;
  // The origin of the document that called last, read once per document: a document keeps its
  // origin for life. Held by its context, so that no later document can take its place.
  GRef<JSCContext> origin_context;
  std::string origin;
  // Each document's delivery function by the document's id. Weak: a document that has gone is
  // collected as usual (its interface holds the function), and its entry then finds nothing.
  std::map<std::string, GRef<JSCWeakValue>, std::less<>> documents;
};

// What the page side holds for the whole web process. Made once and never freed: the engine
// calls into it until the process ends, and tearing it down at exit would release engine
// objects after the engine itself.
struct Channel {
  WebKitWebExtension* extension = nullptr;
  bool publish_interface = false;
  // Unset: the data did not describe one, and nothing is admitted.
  std::optional<policy::AccessPolicy> policy;
  std::map<guint64, PageState> pages;
};

Channel& channel() {
  static Channel* const instance = new Channel();
  return *instance;
}

std::string random_id() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    // EINTR is the only failure a blocking request of 16 bytes can meet.
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

// Settles a page's promise through its resolve or reject function; any exception thrown by it
// stays in the page.
// Names are printable text: no NUL, which a C string would end at, and no other control
// character (C0, DEL or C1).
bool valid_command_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f) return false;
    // C1 controls are U+0080..U+009F, "\xc2\x80".."\xc2\x9f" in UTF-8.
    if (byte == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f)
      return false;
  }
  return true;
}

void settle(JSCValue* function, JSCValue* value) {
  auto result =
      GRef<JSCValue>::adopt(jsc_value_function_call(function, JSC_TYPE_VALUE, value, G_TYPE_NONE));
  jsc_context_clear_exception(jsc_value_get_context(function));
}

void reject_with(Call& call, const std::string& text) {
  auto value = GRef<JSCValue>::adopt(
      jsc_value_new_string(jsc_value_get_context(call.reject.get()), text.c_str()));
  settle(call.reject.get(), value.get());
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  g_autoptr(GError) error = nullptr;
  auto reply = GRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kInvoke.reply))) {
    reject_with(*call, std::string("ipc transport failed: ") +
                           (error ? error->message : "the answer has no value"));
    return;
  }
  gboolean ok = FALSE;
  const char* json = nullptr;
  g_variant_get(parameters, "(b&s)", &ok, &json);
  JSCContext* context = jsc_value_get_context(call->resolve.get());
  auto value = GRef<JSCValue>::adopt(jsc_value_new_from_json(context, json));
  if (!value || jsc_context_get_exception(context)) {
    jsc_context_clear_exception(context);
    reject_with(*call, "malformed answer to command " + call->command);
    return;
  }
  settle(ok ? call->resolve.get() : call->reject.get(), value.get());
}

// `bytes` in a memory file sealed against any change, as the one descriptor of a list; null
// when the kernel gives no such file (the bytes then go in the message itself).
GUnixFDList* sealed_file(const std::string& bytes) {
  const int fd = memfd_create("orvel-call", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return nullptr;
    }
    written += static_cast<std::size_t>(n);
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(fd);
    return nullptr;
  }
  // The list takes the descriptor over.
  return g_unix_fd_list_new_from_array(&fd, 1);
}

// Judges a call in this process: a refused one is answered here, and its arguments never leave
// it. An admitted one goes to the program, which judges it again.
void send_call(WebKitWebPage* page, const std::optional<std::string>& window, Call call) {
  const Channel& state = channel();
  if (!state.policy || !window ||
      !policy::admits(*state.policy, call.command,
                      {*window, *window, policy::Origin::from_serialized(call.origin)})) {
    reject_with(call, protocol::refusal_text(call.command));
    return;
  }
  auto body = encode_call_body(call.args.get(), call.rest.get(), call.raw.get());
  if (!body) {
    reject_with(call, body.error());
    return;
  }
  // Large arguments travel in a sealed memory file of their own: the program then takes only a
  // small message on its UI thread, and reads the bytes on a worker.
  auto files = GRef<GUnixFDList>::adopt(
      body->bytes.size() >= protocol::kLargeArguments ? sealed_file(body->bytes) : nullptr);
  if (files) body->bytes.clear();
  GVariant* parameters = g_variant_new("(sss@ay)", call.command.c_str(), call.origin.c_str(),
                                       body->kind, bytes_variant(std::move(body->bytes)));
  // The arguments have been copied into the message; only the promise's functions stay.
  call.args = {};
  call.rest = {};
  call.raw = {};
  WebKitUserMessage* message =
      files ? webkit_user_message_new_with_fd_list(protocol::kInvoke.name, parameters, files.get())
            : webkit_user_message_new(protocol::kInvoke.name, parameters);
  webkit_web_page_send_message_to_view(page, message, nullptr, &on_answer,
                                       handed_to_glib(std::make_unique<Call>(std::move(call))));
}

// The native end of interface.js: send(name, args, rest, raw, resolve, reject). Variadic: the
// engine hands a fixed list of six values over far more slowly (a quarter of a millisecond)
// than an array of them.
void on_window_answer(GObject* source, GAsyncResult* result, gpointer data);

// Asks the program once which window the page is in.
void ask_window(WebKitWebPage* page, PageState& state) {
  if (state.asking) return;
  state.asking = true;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(protocol::kWindow.name, nullptr), nullptr, &on_window_answer,
      GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
}

void on_send(GPtrArray* values, gpointer data) {
  if (values->len != 6) return;
  auto value = [&](guint index) {
    return static_cast<JSCValue*>(g_ptr_array_index(values, index));
  };
  JSCValue *name = value(0), *args = value(1), *rest = value(2), *raw = value(3),
           *resolve = value(4), *reject = value(5);
  const guint64 page_id = GPOINTER_TO_SIZE(data);
  Call call{{},
            {},
            GRef<JSCValue>::ref(args),
            GRef<JSCValue>::ref(jsc_value_is_null(rest) ? nullptr : rest),
            GRef<JSCValue>::ref(jsc_value_is_null(raw) ? nullptr : raw),
            GRef<JSCValue>::ref(resolve),
            GRef<JSCValue>::ref(reject)};
  // Read with its length: a NUL in the name must not cut it short into another command's name.
  g_autoptr(GBytes) command =
      jsc_value_is_string(name) ? jsc_value_to_string_as_bytes(name) : nullptr;
  gsize command_size = 0;
  const auto* command_bytes =
      command ? static_cast<const char*>(g_bytes_get_data(command, &command_size)) : nullptr;
  call.command.assign(command_bytes ? command_bytes : "", command_bytes ? command_size : 0);
  if (!command || !valid_command_name(call.command)) {
    reject_with(call, "command name has a control character");
    return;
  }

  WebKitWebPage* page = webkit_web_extension_get_page(channel().extension, page_id);
  auto found = channel().pages.find(page_id);
  if (!page || found == channel().pages.end() || !found->second.top_frame) {
    reject_with(call, "ipc transport failed: the page is gone");
    return;
  }
  // Only the document the top frame shows now may call: one it has left (kept for going back,
  // say) would otherwise speak with the origin of the one that replaced it.
  WebKitFrame* frame = found->second.top_frame.get();
  auto shown = GRef<JSCContext>::adopt(webkit_frame_get_js_context(frame));
  if (jsc_context_get_current() != shown.get()) {
    reject_with(call, "ipc transport failed: the document is no longer shown");
    return;
  }
  PageState& state = found->second;
  if (state.origin_context.get() != shown.get()) {
    state.origin = document_origin(frame);
    state.origin_context = std::move(shown);
  }
  call.origin = state.origin;

  if (!state.window) {
    state.waiting.push_back(std::move(call));
    ask_window(page, state);
    return;
  }
  send_call(page, *state.window, std::move(call));
}

void on_window_answer(GObject* source, GAsyncResult* result, gpointer data) {
  const guint64 page_id = GPOINTER_TO_SIZE(data);
  g_autoptr(GError) error = nullptr;
  auto reply = GRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  auto found = channel().pages.find(page_id);
  if (found == channel().pages.end()) return;
  PageState& state = found->second;
  state.asking = false;
  if (!reply) {
    // The question did not reach the program: the calls that waited for it fail now, and the
    // next call asks again.
    const std::string text =
        std::string("ipc transport failed: ") + (error ? error->message : "no answer");
    std::deque<Call> failed = std::exchange(state.waiting, {});
    for (Call& call : failed) reject_with(call, text);
    return;
  }
  // An answer of another shape (no window took the page): every call is refused here.
  std::optional<std::string> window;
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kWindow.reply))) {
    const char* label = nullptr;
    g_variant_get(parameters, "(&s)", &label);
    window = label;
  }
  state.window = std::move(window);
  while (!state.waiting.empty()) {
    Call call = std::move(state.waiting.front());
    state.waiting.pop_front();
    send_call(WEBKIT_WEB_PAGE(source), *state.window, std::move(call));
  }
}

// Delivers one event to the handlers of a document of the page; the reply says whether that
// document is still there, so that the program forgets the listeners of those that are not.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::string_view(webkit_user_message_get_name(message)) != protocol::kEvent.name)
    return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  bool present = false;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kEvent.parameters))) {
    const char *document = nullptr, *event = nullptr, *payload = nullptr;
    g_autoptr(GVariantIter) ids = nullptr;
    g_variant_get(parameters, "(&sat&s&s)", &document, &ids, &event, &payload);
    PageState& state = channel().pages[webkit_web_page_get_id(page)];
    auto& documents = state.documents;
    const auto entry = documents.find(std::string_view(document));
    auto deliver = GRef<JSCValue>::adopt(
        entry != documents.end() ? jsc_weak_value_get_value(entry->second.get()) : nullptr);
    if (!deliver && entry != documents.end()) documents.erase(entry);
    // Only the document the top frame shows counts as there: one it has left is gone for
    // events, even while it is kept for going back.
    auto shown = GRef<JSCContext>::adopt(
        state.top_frame ? webkit_frame_get_js_context(state.top_frame.get()) : nullptr);
    if (deliver && jsc_value_get_context(deliver.get()) != shown.get()) deliver = {};
    if (deliver) {
      present = true;
      JSCContext* context = jsc_value_get_context(deliver.get());
      // Parsed from JSON text rather than filled in by assignment, which would run any setter
      // a page put on Array.prototype instead of making the elements.
      std::string list = "[";
      guint64 id = 0;
      while (g_variant_iter_next(ids, "t", &id)) {
        if (list.size() > 1) list += ',';
        list += std::to_string(id);
      }
      list += ']';
      auto handlers = GRef<JSCValue>::adopt(jsc_value_new_from_json(context, list.c_str()));
      // Parsed by the engine: every key of the payload, "__proto__" too, is an own key.
      auto value = GRef<JSCValue>::adopt(jsc_value_new_from_json(context, payload));
      if (!value) value = GRef<JSCValue>::adopt(jsc_value_new_null(context));
      jsc_context_clear_exception(context);
      auto result = GRef<JSCValue>::adopt(
          jsc_value_function_call(deliver.get(), JSC_TYPE_VALUE, handlers.get(), G_TYPE_STRING,
                                  event, JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
      jsc_context_clear_exception(context);
    }
  }
  webkit_user_message_send_reply(
      message, webkit_user_message_new(protocol::kEvent.name, g_variant_new_boolean(present)));
  return TRUE;
}

void on_page_gone(gpointer data, GObject*) { channel().pages.erase(GPOINTER_TO_SIZE(data)); }

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  const guint64 page_id = webkit_web_page_get_id(page);
  channel().pages.try_emplace(page_id);
  g_object_weak_ref(G_OBJECT(page), &on_page_gone, GSIZE_TO_POINTER(page_id));
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

// The interface of a new document, before any of its scripts runs: made by interface.js around
// a native send function of this page, and published as a property the page cannot change.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame)) return;
  const guint64 page_id = webkit_web_page_get_id(page);
  auto context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto global = GRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
  PageState& state = channel().pages[page_id];
  if (state.top_frame.get() != frame) state.top_frame = GRef<WebKitFrame>::ref(frame);
  // A window object kept for the next document (the first one after the initial empty
  // document) keeps its interface too.
  if (jsc_value_object_has_property(global.get(), "__ORVEL_IPC__")) return;

  auto factory = run_script(context.get(), embedded::interface_js, "orvel-page:interface.js");
  auto send = GRef<JSCValue>::adopt(
      jsc_value_new_function_variadic(context.get(), "send", G_CALLBACK(&on_send),
                                      GSIZE_TO_POINTER(page_id), nullptr, G_TYPE_NONE));
  const std::string document = random_id();
  auto made = GRef<JSCValue>::adopt(
      factory ? jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, send.get(), G_TYPE_STRING,
                                        document.c_str(), G_TYPE_DOUBLE,
                                        static_cast<double>(protocol::kLargeArguments), G_TYPE_NONE)
              : nullptr);
  if (!made || !jsc_value_is_array(made.get())) {
    JSCException* exception = jsc_context_get_exception(context.get());
    g_warning("the page interface could not be made: %s",
              exception ? jsc_exception_get_message(exception) : "no value");
    jsc_context_clear_exception(context.get());
    return;
  }
  auto ipc = GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(made.get(), 0));
  auto deliver = GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(made.get(), 1));
  // Neither writable, nor enumerable, nor configurable.
  jsc_value_object_define_property_data(global.get(), "__ORVEL_IPC__",
                                        static_cast<JSCValuePropertyFlags>(0), ipc.get());
  // The delivery function lives as long as the interface: the send function, which only the
  // interface's closures hold, keeps it.
  jsc_value_object_define_property_data(send.get(), "deliver",
                                        static_cast<JSCValuePropertyFlags>(0), deliver.get());
  auto& documents = state.documents;
  std::erase_if(documents, [](const auto& entry) {
    auto alive = GRef<JSCValue>::adopt(jsc_weak_value_get_value(entry.second.get()));
    return !alive;
  });
  documents.emplace(document, GRef<JSCWeakValue>::adopt(jsc_weak_value_new(deliver.get())));
}

}  // namespace

const policy::AccessPolicy* page_policy() {
  const Channel& state = channel();
  return state.policy ? &*state.policy : nullptr;
}

void install_channel(WebKitWebExtension* extension, GVariant* user_data) {
  Channel& state = channel();
  state.extension = extension;
  gboolean publish = FALSE;
  state.publish_interface =
      user_data && g_variant_is_of_type(user_data, G_VARIANT_TYPE_VARDICT) &&
      g_variant_lookup(user_data, protocol::kPublishInterfaceKey, "b", &publish) && publish;
  g_autoptr(GVariant) data = user_data && g_variant_is_of_type(user_data, G_VARIANT_TYPE_VARDICT)
                                 ? g_variant_lookup_value(user_data, protocol::kPolicyKey, nullptr)
                                 : nullptr;
  if (auto policy = policy::from_variant(data)) {
    state.policy.emplace(std::move(*policy));
  } else {
    g_warning("the page side refuses every call: %s", policy.error().c_str());
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(&on_page_created), nullptr);
  if (state.publish_interface) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(&on_window_object_cleared), nullptr);
  }
}

}  // namespace page
