// Delivery of events to a real web view: which documents get an event, and which listeners the
// hub forgets. Needs a display (run under xvfb-run, as ctest does).
#include "platform/channel/event_hub.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/gobject_ptr.h"

namespace platform {
namespace {

// The page stands in for a document of the page interface named "doc-a": it keeps what it was
// delivered (the payload comes as JSON text) and answers false for any other document, as the
// page interface does.
constexpr const char* kPage = R"(<!doctype html><script>
window.delivered = [];
window.__ORVEL_IPC_DELIVER__ = (doc, ids, event, payloadText) => {
  if (doc !== "doc-a") return false;
  delivered.push([ids, event, JSON.parse(payloadText)]);
  return true;
};
</script>)";

class EventHubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    // Ephemeral: nothing of the test is written to the user's data directories.
    context_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    view_ = GRef<WebKitWebView>::sink(
        WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get())));
    window_ = GRef<GtkWidget>::sink(gtk_offscreen_window_new());
    gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
    gtk_widget_show_all(window_.get());
    webkit_web_view_load_html(view_.get(), kPage, "https://panel.orvel.example/");
    ASSERT_TRUE(run_until([&] { return !webkit_web_view_is_loading(view_.get()); }));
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

  GRef<WebKitWebContext> context_;
  GRef<WebKitWebView> view_;
  GRef<GtkWidget> window_;
};

TEST_F(EventHubTest, DeliversToTheListeningDocumentAndForgetsTheOthers) {
  EventHub hub;
  hub.listen("main", "doc-a", "orvel://update-progress", 1);
  hub.listen("main", "doc-a", "orvel://update-progress", 4);
  hub.listen("main", "doc-a", "other", 2);
  hub.listen("main", "doc-gone", "orvel://update-progress", 3);  // an earlier page load
  hub.listen("closed", "doc-c", "orvel://update-progress", 5);   // a window no longer open
  ASSERT_EQ(hub.listener_count(), 5u);

  // The payload's text reaches the page as it was written: "received" stays before "note".
  ASSERT_TRUE(
      hub.emit("orvel://update-progress", R"({"received":3,"note":"é\"</script>"})", lookup()));
  // The closed window's listener goes at once; the gone document's once its page has answered.
  EXPECT_EQ(hub.listener_count(), 4u);
  ASSERT_TRUE(run_until([&] { return hub.listener_count() == 3; }));

  EXPECT_EQ(evaluate("JSON.stringify(delivered)"),
            R"([[[1,4],"orvel://update-progress",{"received":3,"note":"é\"</script>"}]])");

  hub.unlisten("main", "doc-a", "orvel://update-progress", 1);
  ASSERT_TRUE(hub.emit("orvel://update-progress", "null", lookup()));
  ASSERT_TRUE(run_until([&] { return evaluate("delivered.length") == "2"; }));
  EXPECT_EQ(evaluate("JSON.stringify(delivered[1])"), R"([[4],"orvel://update-progress",null])");
  EXPECT_EQ(hub.listener_count(), 2u);
}

TEST_F(EventHubTest, ANewPageLoadDropsTheOldDocumentsListeners) {
  EventHub hub;
  hub.listen("main", "doc-a", "e", 1);
  // The next page has no document "doc-a" (nor the page interface at all).
  webkit_web_view_load_html(view_.get(), "<!doctype html><p>next", "https://panel.orvel.example/");
  ASSERT_TRUE(run_until([&] { return !webkit_web_view_is_loading(view_.get()); }));
  ASSERT_TRUE(hub.emit("e", "1", lookup()));
  EXPECT_TRUE(run_until([&] { return hub.listener_count() == 0; }));
}

TEST_F(EventHubTest, ACommittedLoadDropsListenersOfGoneDocumentsWithoutAnyEmit) {
  EventHub hub;
  // Events that are never emitted: only the commit can let these go.
  hub.listen("main", "doc-a", "never", 1);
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

  // The current page is still doc-a: only the gone document's listener goes.
  hub.forget_gone_documents("main", view_.get());
  ASSERT_TRUE(run_until([&] { return hub.listener_count() == 2; }));
  // The question carries no handler ids, so no handler of the page runs.
  EXPECT_EQ(evaluate("JSON.stringify(delivered)"), R"([[[],"",null]])");

  webkit_web_view_load_html(view_.get(), "<!doctype html><p>next", "https://panel.orvel.example/");
  ASSERT_TRUE(run_until([&] { return hub.listener_count() == 1; }));
  g_signal_handler_disconnect(view_.get(), handler);
}

}  // namespace
}  // namespace platform
