#include "platform/webview/gtk_page_guard.hpp"

#include <gtk/gtk.h>

#include <array>
#include <string_view>
#include <vector>

namespace morvane::webview {

namespace {

// Drag targets that carry files or addresses. WebKit's own drop handling
// would navigate to them (or hand the files to the page); text has none of
// these and may still be dropped into a text field.
constexpr std::array<std::string_view, 7> kAddressTargets = {"text/uri-list",
                                                             "_NETSCAPE_URL",
                                                             "text/x-moz-url",
                                                             "application/x-moz-file",
                                                             "x-special/gnome-copied-files",
                                                             "application/vnd.portal.files",
                                                             "application/vnd.portal.filetransfer"};

bool carries_addresses(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    const std::string_view target = name ? name : "";
    bool found = false;
    for (std::string_view a : kAddressTargets) found = found || target == a;
    g_free(name);
    if (found) return true;
  }
  return false;
}

// GTK calls these handlers before the web view's own (both signals run their
// class handler last) and stops at the first that returns TRUE.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carries_addresses(context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!carries_addresses(context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  (*static_cast<const DebugNote*>(data))("refused a drop of files or links onto the window");
  return TRUE;
}

bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

// Keeps the editing items of a text field's menu, with single separators
// between them; no menu at all anywhere else, or when nothing is left.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer data) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  std::vector<WebKitContextMenuItem*> drop;
  bool after_item = false;
  WebKitContextMenuItem* separator = nullptr;
  for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!after_item || separator != nullptr)
        drop.push_back(item);
      else
        separator = item;
      continue;
    }
    if (is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
      after_item = true;
      separator = nullptr;
    } else {
      drop.push_back(item);
    }
  }
  if (separator != nullptr) drop.push_back(separator);
  for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);

  std::string kept;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
    if (webkit_context_menu_item_is_separator(item)) continue;
    GtkAction* action = webkit_context_menu_item_get_action(item);
    const gchar* label = action ? gtk_action_get_label(action) : nullptr;
    if (!kept.empty()) kept += ", ";
    // Labels carry GTK's mnemonic marks ("Cu_t").
    for (const char* c = label ? label : "?"; *c != '\0'; ++c)
      if (*c != '_') kept += *c;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS(*static_cast<const DebugNote*>(data))
  ("text field menu reduced to: " + (kept.empty() ? std::string("nothing") : kept));
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// window.open and target="_blank" reach here only if the policy let them
// through; no second web view is ever made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

}  // namespace

void guard_web_view(WebKitWebView* view, const DebugNote* note) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), const_cast<DebugNote*>(note));
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), const_cast<DebugNote*>(note));
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

void refuse_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download), nullptr);
}

}  // namespace morvane::webview
