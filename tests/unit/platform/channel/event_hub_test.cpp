// Delivery of events to a real web view: which documents get an event, and which listeners the
// hub forgets. Needs a display (run under xvfb-run, as ctest does).
#include "platform/core/event_hub.h"
#include "platform/channel/view_channel.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/gobject_ptr.h"

namespace platform {
namespace {

// The page listens through the real page interface, which the page side (loaded into the test's
// web process) publishes; the test answers its calls itself, as the program's router would:
// core:event.listen records the listener in the hub under test.
constexpr const char* kPage = R"(<!doctype html><script>
window.delivered = [];
const ipc = window.__ORVEL_IPC__;
const keep = (e) => delivered.push([e.id, e.event, e.payload]);
ipc.listen("orvel://update-progress", keep)
    .then(() => ipc.listen("other", keep))
    .then(() => ipc.listen("orvel://update-progress", keep));
</script>)";

// The policy the page side starts with: core:event.listen from the panel's origin, in any window
// (the test names "main").
GVariant* page_side_data() {
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&data, "{sv}", "channel.interface", g_variant_new_boolean(TRUE));
  const char* components[] = {"https", "*", "*", "panel.orvel.example", "", "*", "*", "*", nullptr};
  g_variant_builder_add(
      &data, "{sv}", "channel.policy",
      g_variant_new_parsed("([(false, %^as, ['*'])], {'core:event.listen': ([uint32 0], @au [])})",
                           components));
  return g_variant_builder_end(&data);
}

class EventHubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    // Ephemeral: nothing of the test is written to the user's data directories.
    context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    webkit_web_context_set_web_extensions_directory(context_.get(), PAGE_EXTENSION_DIR);
    webkit_web_context_set_web_extensions_initialization_user_data(context_.get(),
                                                                   page_side_data());
    view_ = GRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get())));
    g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(&answer_page), this);
    window_ = GRef<GtkWidget>::sink(gtk_offscreen_window_new());
    gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
    gtk_widget_show_all(window_.get());
    webkit_web_view_load_html(view_.get(), kPage, "https://panel.orvel.example/");
    ASSERT_TRUE(run_until([&] { return hub_.listener_count() == 3; }));
  }

  // The program's side of the channel, as far as the page needs it.
  static gboolean answer_page(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto& test = *static_cast<EventHubTest*>(data);
    const std::string name = webkit_user_message_get_name(message);
    GVariant* reply = nullptr;
    if (name == "channel.window") {
      reply = g_variant_new_parsed("('main',)");
    } else if (name == "channel.invoke") {
      const char *command = nullptr, *origin = nullptr, *kind = nullptr;
      GVariant* body = nullptr;
      g_variant_get(webkit_user_message_get_parameters(message), "(&s&s&s@ay)", &command, &origin,
                    &kind, &body);
      gsize size = 0;
      const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(body, &size, 1));
      const auto args = nlohmann::json::parse(std::string(bytes, size));
      g_variant_unref(body);
      test.document_ = args["document"].get<std::string>();
      test.hub_.listen("main", test.document_, args["event"].get<std::string>(),
                       args["handler"].get<std::uint64_t>());
      reply = g_variant_new("(bs)", TRUE, "null");
    } else {
      return FALSE;
    }
    webkit_user_message_send_reply(message, webkit_user_message_new(name.c_str(), reply));
    return TRUE;
  }

  // Runs the main loop until `done` holds, at most five seconds.
  template <typename F>
  bool run_until(F done) {
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!done()) {
      if (g_get_monotonic_time() > deadline) return false;
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return true;
  }

  std::string evaluate(const char* script) {
    std::string result;
    bool finished = false;
    struct Out {
      std::string* result;
      bool* finished;
    } out{&result, &finished};
    webkit_web_view_evaluate_javascript(
        view_.get(), script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
          auto* out = static_cast<Out*>(data);
          auto value = GRef<JSCValue>::adopt(
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr));
          if (value) {
            GUniquePtr<char> text(jsc_value_to_string(value.get()));
            *out->result = text.get();
          }
          *out->finished = true;
        },
        &out);
    EXPECT_TRUE(run_until([&] { return finished; }));
    return result;
  }

  EventHub::ViewLookup lookup() {
    return [this](std::string_view label) { return label == "main" ? view_.get() : nullptr; };
  }

  EventHub hub_;
  std::string document_;  // the page's document, as the page side named it
  GRef<WebKitWebContext> context_;
  GRef<WebKitWebView> view_;
  GRef<GtkWidget> window_;
};

TEST_F(EventHubTest, DeliversToTheListeningDocumentAndForgetsTheOthers) {
  EventHub& hub = hub_;
  hub.listen("main", "doc-gone", "orvel://update-progress", 3);  // an earlier page load
  hub.listen("closed", "doc-c", "orvel://update-progress", 5);   // a window no longer open
  ASSERT_EQ(hub.listener_count(), 5u);

  // The payload's text reaches the page as it was written: "received" stays before "note".
  ASSERT_TRUE(hub.emit("orvel://update-progress", R"({"received":3,"note":"é\"</script>"})",
                       lookup(), &platform::deliver_to_document));
  // The closed window's listener goes at once; the gone document's once its page has answered.
  EXPECT_EQ(hub.listener_count(), 4u);
  ASSERT_TRUE(run_until([&] { return hub.listener_count() == 3; }));

  ASSERT_TRUE(run_until([&] { return evaluate("delivered.length") == "2"; }));
  EXPECT_EQ(evaluate("JSON.stringify(delivered)"),
            R"([[1,"orvel://update-progress",{"received":3,"note":"é\"</script>"}],)"
            R"([3,"orvel://update-progress",{"received":3,"note":"é\"</script>"}]])");

  hub.unlisten("main", document_, "orvel://update-progress", 1);
  ASSERT_TRUE(
      hub.emit("orvel://update-progress", "null", lookup(), &platform::deliver_to_document));
  ASSERT_TRUE(run_until([&] { return evaluate("delivered.length") == "3"; }));
  EXPECT_EQ(evaluate("JSON.stringify(delivered[2])"), R"([3,"orvel://update-progress",null])");
  EXPECT_EQ(hub.listener_count(), 2u);
}

TEST_F(EventHubTest, ANewPageLoadDropsTheOldDocumentsListeners) {
  EventHub& hub = hub_;
  // The next page is another document, which listens for nothing.
  webkit_web_view_load_html(view_.get(), "<!doctype html><p>next", "https://panel.orvel.example/");
  ASSERT_TRUE(run_until([&] { return !webkit_web_view_is_loading(view_.get()); }));
  ASSERT_TRUE(hub.emit("orvel://update-progress", "1", lookup(), &platform::deliver_to_document));
  EXPECT_TRUE(run_until([&] { return hub.listener_count() == 0; }));
}

TEST_F(EventHubTest, ACommittedLoadDropsListenersOfGoneDocumentsWithoutAnyEmit) {
  EventHub& hub = hub_;
  // Events that are never emitted: only the commit can let these go.
  hub.listen("main", "doc-gone", "never", 2);
  hub.listen("other", "doc-x", "never", 3);  // another window's, not asked about here
  const gulong handler =
      g_signal_connect(view_.get(), "load-changed",
                       G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer hub) {
                         if (event == WEBKIT_LOAD_COMMITTED) {
                           static_cast<EventHub*>(hub)->forget_gone_documents("main", view);
                         }
                       }),
                       &hub);

  // The current page is still the listening document: only the gone document's listener goes.
  hub.forget_gone_documents("main", view_.get());
  ASSERT_TRUE(run_until([&] { return hub.listener_count() == 4; }));
  // The question carries no handler ids, so no handler of the page runs.
  EXPECT_EQ(evaluate("delivered.length"), "0");

  webkit_web_view_load_html(view_.get(), "<!doctype html><p>next", "https://panel.orvel.example/");
  ASSERT_TRUE(run_until([&] { return hub.listener_count() == 1; }));
  g_signal_handler_disconnect(view_.get(), handler);
}

}  // namespace
}  // namespace platform
