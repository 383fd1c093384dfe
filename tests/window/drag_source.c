// A drag source for the window tests: a small window at the top left of the
// screen that offers, when dragged with the first mouse button, either a
// list of addresses (text/uri-list, as a file manager or a browser gives) or
// a plain text.
//
//   drag_source --uris URI...     drag_source --text TEXT
//
// Prints "ready" once the window is on screen and "ended" when a drag is
// over, then keeps running until it is killed.
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static gchar** uris;
static const gchar* text;

static void on_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
                        guint info, guint time, gpointer user) {
  (void)widget; (void)context; (void)time; (void)user;
  if (info == 0)
    gtk_selection_data_set_uris(data, uris);
  else
    gtk_selection_data_set_text(data, text, -1);
}

static void on_drag_end(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget; (void)context; (void)user;
  printf("ended\n");
  fflush(stdout);
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer user) {
  (void)widget; (void)event; (void)user;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc >= 3 && strcmp(argv[1], "--uris") == 0) {
    uris = &argv[2];
  } else if (argc == 3 && strcmp(argv[1], "--text") == 0) {
    text = argv[2];
  } else {
    fprintf(stderr, "usage: drag_source --uris URI... | --text TEXT\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(uris ? "addresses" : "text"));
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkTargetEntry uri_target = {(gchar*)"text/uri-list", 0, 0};
  GtkTargetEntry text_target = {(gchar*)"text/plain;charset=utf-8", 0, 1};
  GtkTargetEntry utf8_target = {(gchar*)"UTF8_STRING", 0, 1};
  GtkTargetEntry text_targets[] = {text_target, utf8_target};
  if (uris)
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uri_target, 1,
                        GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE);
  else
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, text_targets, 2, GDK_ACTION_COPY | GDK_ACTION_MOVE);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), NULL);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
