#include "platform/windows/context_menu.h"

#include <glib/gi18n.h>

#include <vector>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"

namespace platform {

namespace {

// The items kept, with their labels; a null label keeps the engine's (a guess is the word).
struct Kept {
  WebKitContextMenuAction action;
  const char* label;
};
constexpr Kept kKept[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, nullptr},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, N_("No Guesses Found")},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, N_("_Ignore Spelling")},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, N_("_Learn Spelling")},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, N_("Cu_t")},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, N_("_Copy")},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, N_("_Paste")},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, N_("Select _All")},
};

const Kept* kept(WebKitContextMenuItem* item) {
  // A submenu (input methods, Unicode characters) is no editing of the page's own.
  if (webkit_context_menu_item_get_submenu(item)) return nullptr;
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  for (const Kept& k : kKept) {
    if (k.action == action) return &k;
  }
  return nullptr;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*) {
  // The engine's items are read first: the menu is made again from them.
  std::vector<GRef<WebKitContextMenuItem>> items;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    items.push_back(GRef<WebKitContextMenuItem>::ref(WEBKIT_CONTEXT_MENU_ITEM(i->data)));
  }
  webkit_context_menu_remove_all(menu);
  bool separate = false;
  int shown = 0;
  for (const auto& item : items) {
    if (webkit_context_menu_item_is_separator(item.get())) {
      separate = shown > 0;
      continue;
    }
    const Kept* k = kept(item.get());
    if (!k) continue;
    // One line between groups that were apart, never at an end or twice.
    if (separate) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    separate = false;
    webkit_context_menu_append(
        menu,
        k->label ? webkit_context_menu_item_new_from_stock_action_with_label(k->action, _(k->label))
                 : item.get());
    ++shown;
  }
  return shown == 0;  // TRUE: nothing to offer, no menu
}

}  // namespace

void keep_editing_in_context_menus(WebKitWebView* webview) {
  connect<gboolean(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*)>(
      webview, "context-menu", &on_context_menu);
}

}  // namespace platform
