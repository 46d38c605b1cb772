#include "platform/windows/file_drop.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"

namespace platform {

namespace {

struct DropState {
  DropHandler on_drop;
  bool awaiting_data = false;  // the layer asked for the URI list of a drop
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Ours when it comes from outside this process and offers a URI list.
bool is_file_drag(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  GUniquePtr<char*> uris(gtk_selection_data_get_uris(data));
  if (!uris) return paths;
  for (char** uri = uris.get(); *uri; ++uri) {
    if (GUniquePtr<char> path(g_filename_from_uri(*uri, nullptr, nullptr)); path) {
      paths.emplace_back(path.get());
    }
  }
  return paths;
}

}  // namespace

void take_file_drops(WebKitWebView* webview, DropHandler on_drop) {
  auto state = std::make_shared<DropState>();
  state->on_drop = std::move(on_drop);

  // Handlers connected here run before the web view's own class handlers (all four signals run
  // them last). A TRUE answer to drag-motion / drag-drop ends the emission; the void ones are
  // stopped explicitly. So the engine never sees these drags.
  connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
      webview, "drag-motion",
      [](GtkWidget*, GdkDragContext* context, gint, gint, guint time) -> gboolean {
        if (!is_file_drag(context)) return FALSE;
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
      });
  // The engine saw no motion for these drags, so it must not see them leave either.
  connect<void(GtkWidget*, GdkDragContext*, guint)>(
      webview, "drag-leave", [](GtkWidget* widget, GdkDragContext* context, guint) {
        if (is_file_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
      });
  connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
      webview, "drag-drop",
      [state](GtkWidget* widget, GdkDragContext* context, gint, gint, guint time) -> gboolean {
        if (!is_file_drag(context)) return FALSE;
        state->awaiting_data = true;
        gtk_drag_get_data(widget, context, uri_list_atom(), time);
        return TRUE;
      });
  connect<void(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint)>(
      webview, "drag-data-received",
      [state](GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
              guint time) {
        if (!state->awaiting_data) return;
        state->awaiting_data = false;
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        gtk_drag_finish(context, TRUE, FALSE, time);
        state->on_drop(paths_of(data));
      });
}

}  // namespace platform
