// The floor for this engine: the least a GTK 4 + WebKitGTK 6.0 window needs
// to show a page. The start-up benchmark runs it beside the shell and
// reaches the stand-in service as the shell does: by name resolution and
// the system's CAs (a release build in a sealed network), or, with --proxy
// and --trust, the way the shell's test build does: through a loopback
// proxy, trusting the stand-in's certificate for the page's host.
//
//   startup_floor URL [--proxy=URL --trust=CERT_PEM] [--no-compositing]
//                 [--no-canvas-acceleration] [--script=FILE] [--ephemeral] [--no-cache]
//                 [--probe=WORLD] [--autoplay] [--start-script=FILE]
//
// --script adds FILE as a page script at document end, so the benchmark can
// price a timer that the shell's own page scripts run. --ephemeral keeps the
// network session's stores (cookies, HSTS, cache) in memory, --no-cache
// turns the engine's caches off: both let the soak benchmark tell the
// engine's growth from its stores'. --probe evaluates "0" in the script
// world WORLD ("main": the page's own) once a second, as the shell's check
// for an unresponsive page does. --autoplay lets the page play sound without
// a gesture (the engine's website policy), and --start-script adds FILE to
// every frame at document start: the alerts benchmark runs the shell's
// media script on the bare engine with them.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Options {
  const char* url;
  const char* proxy = nullptr;
  const char* cert = nullptr;
  bool compositing = true;
  bool canvas_acceleration = true;
  const char* script = nullptr;
  bool ephemeral = false;
  bool cache = true;
  const char* probe_world = nullptr;
  bool autoplay = false;
  const char* start_script = nullptr;
};

void on_probe_answer(GObject* view, GAsyncResult* result, gpointer) {
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
}

gboolean on_probe(gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const char* world = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "probe-world"));
  webkit_web_view_evaluate_javascript(view, "0", -1,
                                      std::strcmp(world, "main") == 0 ? nullptr : world, nullptr,
                                      nullptr, on_probe_answer, nullptr);
  return G_SOURCE_CONTINUE;
}

// A web process that dies leaves the page unpainted; say why, for the benchmark's log.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "startup_floor: web process terminated (reason %d)\n",
               static_cast<int>(reason));
}

void on_activate(GtkApplication* app, gpointer data) {
  const auto* options = static_cast<const Options*>(data);
  g_autoptr(WebKitNetworkSession) ephemeral =
      options->ephemeral ? webkit_network_session_new_ephemeral() : nullptr;
  WebKitNetworkSession* session = ephemeral ? ephemeral : webkit_network_session_get_default();
  if (!options->cache)
    webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                       WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_autoptr(GUri) uri = g_uri_parse(options->url, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr || g_uri_get_host(uri) == nullptr) {
    std::fprintf(stderr, "startup_floor: bad URL\n");
    std::exit(2);
  }
  if (options->proxy != nullptr) {
    g_autoptr(WebKitNetworkProxySettings) proxy =
        webkit_network_proxy_settings_new(options->proxy, nullptr);
    webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  }
  if (options->cert != nullptr) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GTlsCertificate) cert = g_tls_certificate_new_from_file(options->cert, &error);
    if (cert == nullptr) {
      std::fprintf(stderr, "startup_floor: %s\n", error->message);
      std::exit(2);
    }
    webkit_network_session_allow_tls_certificate_for_host(session, cert, g_uri_get_host(uri));
  }

  // Without --autoplay, the engine's own default policies.
  g_autoptr(WebKitWebsitePolicies) policies =
      options->autoplay ? webkit_website_policies_new_with_policies(
                              "autoplay", WEBKIT_AUTOPLAY_ALLOW, static_cast<const char*>(nullptr))
                        : webkit_website_policies_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                            "website-policies", policies, nullptr));
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_autofree gchar* source = nullptr;
  if (options->script != nullptr &&
      g_file_get_contents(options->script, &source, nullptr, nullptr)) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), script);
  }
  g_autofree gchar* start_source = nullptr;
  if (options->start_script != nullptr &&
      g_file_get_contents(options->start_script, &start_source, nullptr, nullptr)) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(start_source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), script);
  }
  if (!options->canvas_acceleration) {
    webkit_settings_set_enable_2d_canvas_acceleration(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), FALSE);
  }
  if (!options->compositing) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_window_set_child(GTK_WINDOW(window), view);
  if (options->probe_world != nullptr) {
    g_object_set_data(G_OBJECT(view), "probe-world", const_cast<char*>(options->probe_world));
    // The floor's window lives as long as the program: the source needs no end.
    g_timeout_add_seconds(1, on_probe, view);
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options->url);
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(
        stderr,
        "usage: %s URL [--proxy=URL --trust=CERT_PEM] [--no-compositing] "
        "[--no-canvas-acceleration] [--script=FILE] [--ephemeral] [--no-cache] [--probe=WORLD] "
        "[--autoplay] [--start-script=FILE]\n",
        argv[0]);
    return 2;
  }
  Options options{argv[1]};
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "--proxy=", 8) == 0) {
      options.proxy = argv[i] + 8;
    } else if (std::strncmp(argv[i], "--trust=", 8) == 0) {
      options.cert = argv[i] + 8;
    } else if (std::strcmp(argv[i], "--no-compositing") == 0) {
      options.compositing = false;
    } else if (std::strcmp(argv[i], "--no-canvas-acceleration") == 0) {
      options.canvas_acceleration = false;
    } else if (std::strncmp(argv[i], "--script=", 9) == 0) {
      options.script = argv[i] + 9;
    } else if (std::strcmp(argv[i], "--ephemeral") == 0) {
      options.ephemeral = true;
    } else if (std::strcmp(argv[i], "--no-cache") == 0) {
      options.cache = false;
    } else if (std::strncmp(argv[i], "--probe=", 8) == 0) {
      options.probe_world = argv[i] + 8;
    } else if (std::strcmp(argv[i], "--autoplay") == 0) {
      options.autoplay = true;
    } else if (std::strncmp(argv[i], "--start-script=", 15) == 0) {
      options.start_script = argv[i] + 15;
    }
  }

  // Non-unique: a floor left over from an earlier round must not swallow the next one.
  g_autoptr(GtkApplication) app =
      gtk_application_new("com.plotvane.bench.floor", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &options);
  return g_application_run(G_APPLICATION(app), 1, argv);
}
