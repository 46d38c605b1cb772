/*
 * Builds GTK info bars cut down to a content area and an action area, then fills them with a
 * wrapped label and optional buttons. The label is kept as object data on the bar itself, so
 * show_window_bar needs no other state, but it works only on a bar that new_window_bar made, not
 * on a bare one from new_info_bar.
 */
#include "platform/windows/window_bar.h"

#include "platform/gobject_ptr.h"
#include "platform/testing/test_hooks.h"

OWNERSHIP_G_DELETER(GList, g_list_free);

namespace platform {

namespace {

constexpr const char* kLabelKey = "platform-window-bar-label";

}  // namespace

GtkWidget* new_info_bar(GtkMessageType type) {
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), type);
  // The bar keeps only its content and its action area.
  GtkWidget* content = gtk_info_bar_get_content_area(GTK_INFO_BAR(bar));
  GtkWidget* actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(bar));
  if (GtkWidget* inner = gtk_widget_get_parent(content); GTK_IS_CONTAINER(inner)) {
    // The returned list is a copy whose nodes alone are owned here, so destroying a child during
    // the walk does not disturb the loop.
    GUniquePtr<GList> children(gtk_container_get_children(GTK_CONTAINER(inner)));
    for (GList* child = children.get(); child; child = child->next) {
      auto* widget = static_cast<GtkWidget*>(child->data);
      if (widget != content && widget != actions) gtk_widget_destroy(widget);
    }
  }
  return bar;
}

GtkWidget* new_window_bar(const char* name, GtkMessageType type,
                          std::initializer_list<BarButton> buttons) {
  GtkWidget* bar = new_info_bar(type);
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // Shown on its own because gtk_widget_show on the bar does not reach its children, and
  // no-show-all below keeps show_all away from them.
  gtk_widget_show(label);
  for (const BarButton& button : buttons) {
    gtk_info_bar_add_button(GTK_INFO_BAR(bar), button.label, button.response);
  }
  gtk_widget_set_no_show_all(bar, TRUE);
  g_object_set_data(G_OBJECT(bar), kLabelKey, label);
  test_hooks::report_bar(bar, label, name);
  return bar;
}

void show_window_bar(GtkWidget* bar, const char* text) {
  gtk_label_set_text(GTK_LABEL(g_object_get_data(G_OBJECT(bar), kLabelKey)), text);
  gtk_widget_show(bar);
}

void hide_window_bar(GtkWidget* bar) { gtk_widget_hide(bar); }

}  // namespace platform
