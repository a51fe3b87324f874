// The facilities against real parts: second launches of the real
// executable, and the user's default browser through GIO.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "shell_fixture.h"

namespace {

using display_test::run_shell;
using display_test::wait_until;
using namespace std::chrono_literals;

struct Launch {
  bool ended = false;
  int status = -1;
};

// Starts the real executable as a second launch; it ends by itself. With
// `token`, it carries an activation token from the desktop, as a launcher
// hands one to what it starts (none on X11).
void second_launch(const std::vector<std::string>& args, Launch& launch, bool token = false) {
  std::vector<char*> argv;
  std::string program = PLOTVANE_EXECUTABLE;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  char** env = g_get_environ();
  if (token) {
    auto issued = display_test::desktop({"token"});
    ASSERT_TRUE(issued);
    if (!issued->empty())
      env = g_environ_setenv(env, "XDG_ACTIVATION_TOKEN", issued->c_str(), TRUE);
  }
  GPid pid = 0;
  const bool spawned = g_spawn_async(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                     nullptr, &pid, nullptr);
  g_strfreev(env);
  ASSERT_TRUE(spawned);
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        auto* out = static_cast<Launch*>(data);
        out->status = g_spawn_check_wait_status(status, nullptr)
                          ? 0
                          : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        out->ended = true;
        g_spawn_close_pid(child);
      },
      &launch);
}

TEST(SecondLaunch, AnnouncesItsLinksInOrderOncePerLaunchAndEndsWithZero) {
  run_shell([](platform::App& app) {
    std::vector<std::string> payloads;
    app.deep_link().listen(
        [&](const platform::DeepLinkEvent& e) { payloads.push_back(e.payload); });

    Launch with_links;
    second_launch({"--x", "plotvane://auth?code=1&state=2", "two words", "https://plotvane.com/",
                   "PLOTVANE://second"},
                  with_links);
    ASSERT_TRUE(wait_until([&] { return with_links.ended; }));
    EXPECT_EQ(with_links.status, 0);
    EXPECT_EQ(
        payloads,
        (std::vector<std::string>{R"(["plotvane://auth?code=1&state=2","PLOTVANE://second"])"}));

    Launch without_links;
    second_launch({"just", "words"}, without_links);
    ASSERT_TRUE(wait_until([&] { return without_links.ended; }));
    EXPECT_EQ(without_links.status, 0);
    EXPECT_EQ(payloads.size(), 1u);
    EXPECT_EQ(g_list_length(gtk_application_get_windows(app.gtk_application())), 1u);
  });
}

bool minimised(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

// Under the Wayland compositor the window takes the focus only with the
// launch's own token: one GTK makes for itself, with no input event behind
// it, is refused.
TEST(SecondLaunch, BringsTheMainWindowForwardButLeavesItMinimised) {
  run_shell([](platform::App& app) {
    GtkWindow* main = app.window("main")->gtk_window();
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(main); }));

    // Another window takes the focus; a second launch gives it back.
    auto other = platform::WebViewWindowBuilder(app, "other", "about:blank").build();
    ASSERT_TRUE(other);
    GtkWindow* other_window = other.value().gtk_window();
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(other_window); }));
    Launch focus;
    second_launch({}, focus, true);
    ASSERT_TRUE(wait_until([&] { return focus.ended; }));
    EXPECT_TRUE(wait_until([&] { return gtk_window_is_active(main); }));

    // Wayland never tells a client it is minimised: there the rule cannot
    // be seen, nor kept.
    if (display_test::desktop({"can", "tell-minimised"}) != "yes") return;
    gtk_window_minimize(main);
    ASSERT_TRUE(wait_until([&] { return minimised(main); }));
    Launch while_minimised;
    second_launch({"plotvane://auth?code=x&state=y"}, while_minimised);
    ASSERT_TRUE(wait_until([&] { return while_minimised.ended; }));
    EXPECT_EQ(while_minimised.status, 0);
    // Give a wrongful restore the chance to happen, bounded.
    EXPECT_FALSE(wait_until([&] { return !minimised(main); }, 1s));
  });
}

// A launcher the test started, and what it printed. The watches go with
// it: the entry it started keeps the pipe open and may close it later.
struct RealLauncher {
  GPid pid = 0;
  std::string said;
  bool ended = false;
  guint out_watch = 0;
  guint end_watch = 0;
  RealLauncher() = default;
  RealLauncher(const RealLauncher&) = delete;
  RealLauncher& operator=(const RealLauncher&) = delete;
  ~RealLauncher() {
    if (out_watch) g_source_remove(out_watch);
    if (end_watch) g_source_remove(end_watch);
    if (pid && !ended) kill(pid, SIGKILL);
  }
};

void start_launcher(const std::string& entry, RealLauncher& launcher) {
  std::string program = PLOTVANE_LAUNCHER;
  std::string path = entry;
  char* argv[] = {program.data(), path.data(), nullptr};
  int out = -1;
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &launcher.pid, nullptr, &out, nullptr, nullptr));
  GIOChannel* channel = g_io_channel_unix_new(out);
  g_io_channel_set_close_on_unref(channel, TRUE);
  // Unbuffered, so that a read takes what is there and waits for no more.
  g_io_channel_set_encoding(channel, nullptr, nullptr);
  g_io_channel_set_buffered(channel, FALSE);
  launcher.out_watch = g_io_add_watch(
      channel, GIOCondition(G_IO_IN | G_IO_HUP),
      [](GIOChannel* source, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<RealLauncher*>(data);
        char chunk[256];
        gsize read = 0;
        const GIOStatus status =
            g_io_channel_read_chars(source, chunk, sizeof chunk, &read, nullptr);
        self->said.append(chunk, read);
        if (status == G_IO_STATUS_NORMAL) return G_SOURCE_CONTINUE;
        self->out_watch = 0;
        return G_SOURCE_REMOVE;
      },
      &launcher);
  g_io_channel_unref(channel);
  launcher.end_watch = g_child_watch_add(
      launcher.pid,
      [](GPid child, gint, gpointer data) {
        auto* self = static_cast<RealLauncher*>(data);
        self->ended = true;
        self->end_watch = 0;
        g_spawn_close_pid(child);
      },
      &launcher);
}

// A desktop's launcher starts the installed entry through GIO, with the
// token the compositor gave it for a key press there; GLib 2.74 hands that
// on as DESKTOP_STARTUP_ID alone.
TEST(SecondLaunch, ThroughALauncherTakesTheFocusFromIt) {
  const std::string applications = std::string(g_get_user_data_dir()) + "/applications";
  g_mkdir_with_parents(applications.c_str(), 0700);
  std::string entry = applications + "/launch-test.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Plotvane\nExec="
                       << PLOTVANE_EXECUTABLE << "\nStartupNotify=true\n";
  run_shell([&](platform::App& app) {
    GtkWindow* main = app.window("main")->gtk_window();
    ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(main); }));

    RealLauncher launcher;
    start_launcher(entry, launcher);
    ASSERT_TRUE(wait_until([&] { return launcher.said.find("focused\n") != std::string::npos; }))
        << launcher.said;
    ASSERT_TRUE(wait_until([&] { return !gtk_window_is_active(main); }));
    ASSERT_TRUE(display_test::press_keys({"space"}));
    EXPECT_TRUE(wait_until([&] { return launcher.said.find("launched\n") != std::string::npos; }))
        << launcher.said;
    EXPECT_TRUE(wait_until([&] { return gtk_window_is_active(main); }));
    kill(launcher.pid, SIGTERM);
    EXPECT_TRUE(wait_until([&] { return launcher.ended; }));
  });
}

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A default browser for https in the test's own XDG folders that writes
// down what it is asked to open.
std::string install_recording_browser() {
  const std::string data = g_get_user_data_dir();
  const std::string config = g_get_user_config_dir();
  std::string record = data + "/opened.txt";
  g_mkdir_with_parents((data + "/applications").c_str(), 0700);
  g_mkdir_with_parents(config.c_str(), 0700);
  const std::string script = data + "/recorder.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
  g_chmod(script.c_str(), 0700);
  std::ofstream(data + "/applications/recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script
      << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n";
  std::ofstream(config + "/mimeapps.list")
      << "[Default "
         "Applications]\nx-scheme-handler/https=recorder.desktop\nx-scheme-handler/"
         "http=recorder.desktop\n";
  return record;
}

TEST(LinkOpener, OpensTheAddressInTheDefaultBrowserAndPagesCannotAskForIt) {
  std::string record = install_recording_browser();
  run_shell([&](platform::App& app) {
    // A page's request goes through the channel and is refused.
    WebKitWebView* view = app.window("main")->web_view();
    ASSERT_TRUE(
        display_test::load_html(view, "<!doctype html><p>chart</p>", "https://plotvane.com/chart"));
    EXPECT_EQ(display_test::run_js(view,
                                   "try { await window.__pvPlatform.invoke('opener:open_url', "
                                   "{url: 'https://example.com/from-page'}); return 'resolved'; } "
                                   "catch (e) { return e.message; }"),
              "Command opener:open_url not allowed by ACL");

    app.link_opener().open("https://example.com/sign-in?state=a&b=c%20d");
    EXPECT_TRUE(wait_until([&] { return !read_file(record).empty(); }));
    EXPECT_EQ(read_file(record), "https://example.com/sign-in?state=a&b=c%20d\n");
    EXPECT_FALSE(app.link_opener().page_script());
  });
}

}  // namespace
