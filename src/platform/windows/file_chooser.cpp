/*
 * Answers a web view's request for files with a GTK native open dialog. The signal handler sets
 * the dialog up from the request, shows it and returns without waiting. The user's reply comes
 * later through the dialog's "response" signal, where answer() cancels the request or gives it the
 * chosen paths.
 */
#include "platform/windows/file_chooser.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"

// Frees the list cells only; the strings they point to need an owner of their own.
OWNERSHIP_G_DELETER(GSList, g_slist_free);

namespace platform {

namespace {

void answer(WebKitFileChooserRequest* request, GtkFileChooser* chooser, int response) {
  if (response != GTK_RESPONSE_ACCEPT) {
    webkit_file_chooser_request_cancel(request);
    return;
  }
  GUniquePtr<GSList> files(gtk_file_chooser_get_filenames(chooser));
  // The caller owns each returned name. `names` only borrows them, and its pointers stay good as
  // `owned` grows, because the strings themselves do not move.
  std::vector<GUniquePtr<char>> owned;
  std::vector<const char*> names;
  for (GSList* f = files.get(); f; f = f->next) {
    owned.emplace_back(static_cast<char*>(f->data));
    names.push_back(owned.back().get());
  }
  // The engine finds the end of the array by this null.
  names.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, names.data());
}

gboolean on_run_file_chooser(WebKitWebView* webview, WebKitFileChooserRequest* request) {
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  // For a widget outside any window this gives the topmost widget, not a window, hence the type
  // check below; the dialog then has no parent.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webview));
  auto native = GRef<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(multiple ? _("Choose Files") : _("Choose a File"),
                                  GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                                  GTK_FILE_CHOOSER_ACTION_OPEN, _("_Open"), _("_Cancel")));
  auto* chooser = GTK_FILE_CHOOSER(native.get());
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // answer() passes on file names, which only local files are sure to have.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // The page's accept="..." as the engine made it into a filter.
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_file_chooser_set_filter(chooser, filter);
  }
  if (const char* const* selected = webkit_file_chooser_request_get_selected_files(request);
      selected && *selected) {
    // Only the first earlier file is preselected, even when several were chosen.
    gtk_file_chooser_set_filename(chooser, selected[0]);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native.get()), TRUE);

  // The dialog holds itself, through its handler, until it has answered; the engine waits for
  // the answer with the request held.
  connect<void(GtkNativeDialog*, int)>(
      native.get(), "response",
      [request = GRef<WebKitFileChooserRequest>::ref(request), self = native](
          GtkNativeDialog* dialog, int response) mutable {
        answer(request.get(), GTK_FILE_CHOOSER(dialog), response);
        // Let go while the signal still holds the dialog: it goes once the emission is done.
        auto going = std::move(self);
      });
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native.get()));
  // TRUE claims the request, so the engine does not open its own chooser as well.
  return TRUE;
}

}  // namespace

void choose_files_natively(WebKitWebView* webview) {
  connect<gboolean(WebKitWebView*, WebKitFileChooserRequest*)>(webview, "run-file-chooser",
                                                               &on_run_file_chooser);
}

}  // namespace platform
