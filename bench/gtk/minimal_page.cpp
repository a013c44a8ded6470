// The smallest GTK + WebKitGTK program that shows the client's start page with its login panel:
// a window, a view, the page, the panel written in. It prints "ready" when the panel is in the
// page, the yardstick of the client's own start.
//   minimal_page RES_FOLDER
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

// Built once in main before the page loads and read by onLoad. It writes the panel, and its last
// expression tells whether the uid input now exists.
std::string script;

// Prints "ready" only when the script evaluated to true. An error or a false result goes to stderr
// instead, and in every case the main loop ends.
void onPanelChecked(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value && jsc_value_to_boolean(value)) {
    std::printf("ready\n");
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "minimal_page: no panel: %s\n", error ? error->message : "false");
  }
  g_clear_error(&error);
  if (value) g_object_unref(value);
  gtk_main_quit();
}

void onLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // load-changed fires at several stages, so the script runs only once the page has finished
  // loading and the panel's target element exists.
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      onPanelChecked, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  gtk_init(&argc, &argv);
  const std::string res = argv[1];
  gchar* gbk = nullptr;
  gsize length = 0;
  // The panel file holds GBK bytes and is converted to UTF-8. If reading or conversion fails, the
  // program returns 1 before any window is made.
  if (!g_file_get_contents((res + "/needlogin.txt").c_str(), &gbk, &length, nullptr)) return 1;
  gchar* panel =
      g_convert(gbk, static_cast<gssize>(length), "UTF-8", "GBK", nullptr, nullptr, nullptr);
  g_free(gbk);
  if (!panel) return 1;
  // Builds a JavaScript string literal: quotes and backslashes get a backslash, newlines become \n
  // and carriage returns are dropped. For example, the line a"b followed by CR LF becomes a\"b\n.
  GString* quoted = g_string_new("\"");
  for (const char* c = panel; *c; ++c) {
    if (*c == '"' || *c == '\\') g_string_append_c(quoted, '\\');
    if (*c == '\n')
      g_string_append(quoted, "\\n");
    else if (*c != '\r')
      g_string_append_c(quoted, *c);
  }
  g_string_append_c(quoted, '"');
  script = std::string("document.getElementById('userinfro_leftdiv').innerHTML = ") + quoted->str +
           "; document.getElementById('uid') !== null";
  g_string_free(quoted, TRUE);
  g_free(panel);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 230, 527);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoad), nullptr);
  gchar* uri = g_filename_to_uri((res + "/i.htm").c_str(), nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  // Returns after onPanelChecked quits the loop, and the exit code is 0 whether or not the panel
  // check passed, so the caller relies on the "ready" line.
  gtk_main();
  return 0;
}
