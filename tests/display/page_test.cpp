// What pages meet in the real web view: the shell's own pages under the
// local asset scheme, and the page call channel that refuses every call.
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>
#include <thread>
#include <vector>

#include "config/build_config.h"
#include "platform/window/window.h"
#include "shell_fixture.h"
#include "support/ui_page.h"

namespace {

using display_test::load_html;
using display_test::load_uri;
using display_test::LoadWatch;
using display_test::run_js;
using display_test::run_shell;
using display_test::same_address;
using display_test::wait_for_opening_page;
using display_test::wait_until;
using namespace std::chrono_literals;

// Each test runs the shell through run_shell, takes a web view from it and judges the outcome by
// script answers, the view's address or GLib signals. The asset tests open their own probe window,
// while the channel and main view tests use the main window and first wait for its opening page,
// so that the shell's own load is not mistaken for theirs. A refusal often leaves no event to wait
// for, so it is shown by a bounded wait that runs out or by a later call whose answer arrives
// after anything sent earlier. Everything runs on the main loop, except where a test starts a
// thread.
const std::string Scheme(config::LocalAssetScheme);
// Paths are appended as they are, so they start with a slash: Local + "/index.html".
const std::string Local = Scheme + "://localhost";

// Needs the main window to exist, as the lookup's result is dereferenced unchecked.
WebKitWebView* main_view(platform::App& app) { return app.window("main")->web_view(); }

// A second window without a navigation hook, for pages the policy need not see.
WebKitWebView* probe_view(platform::App& app) {
  // A null result means that the window was not built or that its first load did not finish;
  // callers stop on it with ASSERT_TRUE. Waiting for about:blank to end here keeps that load's
  // events out of the caller's own watches.
  auto probe = platform::WebViewWindowBuilder(app, "probe", "about:blank").build();
  if (!probe) return nullptr;
  WebKitWebView* view = probe.value().web_view();
  // Watched before the main loop runs again: its first load cannot end unseen.
  LoadWatch loads(view);
  return loads.wait_for_first_load().finished() ? view : nullptr;
}

// Turns WebKit's asynchronous read into a plain call: the callback fills a local record while
// wait_until runs the main loop that delivers it. A failed read gives an empty string.
std::string main_resource_text(WebKitWebView* view) {
  struct Read {
    bool done = false;
    std::string text;
  } read;
  webkit_web_resource_get_data(
      webkit_web_view_get_main_resource(view), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The lambda captures nothing, since it has to convert to a C callback; the record reaches
        // it through the user data pointer.
        auto* out = static_cast<Read*>(data);
        gsize size = 0;
        guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                            &size, nullptr);
        // The data carries its length and need not end in a zero byte, so the size is passed
        // along. Null means the read failed and leaves the text empty.
        if (bytes) out->text.assign(reinterpret_cast<char*>(bytes), size);
        g_free(bytes);
        // Set after a failed read as well, so that the wait ends at once.
        out->done = true;
      },
      &read);
  wait_until([&] { return read.done; });
  return read.text;
}

TEST(AssetOrigin, ServesEachPageExactlyAndTheIndexForPathsNamingNone) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = probe_view(app);
    ASSERT_TRUE(view);
    struct Case {
      std::string path;
      std::string page;
    };
    // Pairs an address with the page expected for it. The query and the fragment play no part in
    // the choice: "/waiting.html?x#y" still gives waiting.html. "/" and "/missing.html" name no
    // page and get the index, as a load that succeeds.
    const Case cases[] = {{"/index.html", "index.html"},
                          {"/waiting.html", "waiting.html"},
                          {"/error.html", "error.html"},
                          {"/error.html?what=offline", "error.html"},
                          {"/", "index.html"},
                          {"/missing.html", "index.html"},
                          {"/waiting.html?x#y", "waiting.html"}};
    for (const auto& c : cases) {
      EXPECT_TRUE(load_uri(view, Local + c.path).as_assertion()) << c.path;
      // Compares the bytes that were served, not the parsed document, in which differences in the
      // markup could disappear.
      EXPECT_EQ(main_resource_text(view), test_support::expected_ui_page(c.page)) << c.path;
      WebKitURIResponse* response =
          webkit_web_resource_get_response(webkit_web_view_get_main_resource(view));
      EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "text/html") << c.path;
      EXPECT_EQ(run_js(view, "return document.characterSet"), "UTF-8") << c.path;
    }
    // Relies on the order of the cases: the last one loaded waiting.html, so this is that page's
    // title. A case added after it would change what is read here.
    EXPECT_EQ(run_js(view, "return document.title"), "Continue in your browser");
  });
}

TEST(AssetOrigin, OtherHostsAreNotServed) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = probe_view(app);
    ASSERT_TRUE(view);
    // The second host begins with the real alias and goes on with ".evil", so a check that
    // compared just the beginning of the host would let it through.
    for (const std::string& host :
         {std::string("evil.example"), std::string(config::LocalAssetHostAlias) + ".evil"})
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): two addresses
      EXPECT_TRUE(load_uri(view, Scheme + "://" + host + "/waiting.html").failed()) << host;
  });
}

// Records every request the view makes for the asset scheme.
struct AssetRequests {
  std::vector<std::string> uris;
  static void on_resource(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request,
                          gpointer data) {
    const std::string uri = webkit_uri_request_get_uri(request);
    // The colon is part of the comparison, so a longer scheme that merely begins with the same
    // letters is not recorded.
    if (uri.starts_with(Scheme + ":")) static_cast<AssetRequests*>(data)->uris.push_back(uri);
  }
};

TEST(AssetOrigin, RemotePagesCanNeitherEmbedNorNavigateToIt) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = probe_view(app);
    ASSERT_TRUE(view);
    AssetRequests requests;
    // The handler keeps a pointer to a local variable, so it has to be disconnected before this
    // function returns.
    g_signal_connect(view, "resource-load-started", G_CALLBACK(AssetRequests::on_resource),
                     &requests);
    const std::string page = "<!doctype html><body><p>remote</p></body>";
    // The markup is given an address under the service origin, which makes it a remote page to
    // WebKit without a server being asked for it.
    ASSERT_TRUE(load_html(view, page, std::string(config::ServiceOrigin) + "/remote"));

    for (const char* page : {"/waiting.html", "/error.html?what=offline"}) {
      // An iframe of the shell's page: no request for it ever leaves the page.
      run_js(view, "const frame = document.createElement('iframe'); frame.src = '" + Local + page +
                       "'; document.body.appendChild(frame); return 'added'");

      // A top-level navigation by the page, by script and by a link.
      for (const char* how : {"location.href = '%s'",
                              "const a = document.createElement('a'); a.href = '%s'; "
                              "document.body.appendChild(a); a.click()"}) {
        std::string script(how);
        // Each template holds one placeholder of two characters: "location.href = '%s'" becomes an
        // assignment of the full local address.
        script.replace(script.find("%s"), 2, Local + page);
        // The answer 'asked' shows that the script ran, not that the navigation was decided; that
        // is what the wait below looks for.
        run_js(view, script + "; return 'asked'");
        // Nothing arrives to wait for when the navigation is refused: give it a bounded while.
        EXPECT_FALSE(wait_until(
            [&] { return std::string(webkit_web_view_get_uri(view)).rfind(Scheme, 0) == 0; }, 2s))
            << page << ": " << how;
      }
    }
    // Has to come before the shell's own load below, which requests the scheme itself. The message
    // is evaluated on failure alone, when the list has an element, so front() is valid there.
    EXPECT_TRUE(requests.uris.empty()) << requests.uris.front();

    // The shell itself still loads its pages there, and one of them may
    // frame another: the same watch sees that request.
    EXPECT_TRUE(load_uri(view, Local + "/index.html").as_assertion());
    EXPECT_EQ(webkit_web_view_get_uri(view), Local + "/index.html");
    run_js(view, "const frame = document.createElement('iframe'); frame.src = '" + Local +
                     "/waiting.html'; document.body.appendChild(frame); return 'added'");
    EXPECT_TRUE(wait_until([&] { return !requests.uris.empty(); }, 5s));
    g_signal_handlers_disconnect_by_data(view, &requests);
  });
}

// The page's end of the channel, as a page script would use it.
std::string invoke_from_page(WebKitWebView* view, const std::string& target,
                             const std::string& call) {
  // The returned text tells three outcomes apart: a resolved call, a rejection with an Error, and
  // a rejection with something else. The Error test goes through Object.prototype.toString because
  // an error made in a frame belongs to that frame's own Error constructor, and instanceof in the
  // calling page would deny it.
  return run_js(
      view,
      "try { const r = await " + target + ".__pvPlatform.invoke(" + call +
          "); return 'resolved: ' + JSON.stringify(r); } "
          "catch (e) { return Object.prototype.toString.call(e) === '[object Error]' ? e.message "
          ": 'not an Error: ' + String(e); }");
}

// The first text is pasted between the parentheses of invoke(), so "" calls it with no arguments;
// the second is the name the refusal repeats. A call whose first argument is not a string is
// refused with an empty name, and so is the one with 2 MiB of arguments, although it names
// window:close.
const char* const Calls[][2] = {
    {"'window:minimize'", "window:minimize"},
    {"'window:close', {label: 'main'}", "window:close"},
    {"'window:set_size', {width: 10, height: 10}", "window:set_size"},
    {"'opener:open_url', {url: 'https://example.com/'}", "opener:open_url"},
    {"'deep-link:get_current'", "deep-link:get_current"},
    {"'no such operation'", "no such operation"},
    {"42", ""},
    {"", ""},
    {"{name: 'window:close'}", ""},
    {"'window:close', 'x'.repeat(2 * 1024 * 1024)", ""},
};

TEST(CallChannel, RefusesEveryCallFromServiceEmbeddedAndFramedPagesWithTheExactText) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = main_view(app);
    ASSERT_TRUE(wait_for_opening_page(view));
    GtkWindow* window = app.window("main")->gtk_window();
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    // Measured once the window is mapped, since an unmapped widget has no useful width. A
    // window:set_size to 10 by 10 that took effect would show against it.
    const int width = gtk_widget_get_width(GTK_WIDGET(view));

    // open loads the page and says whether that worked; target is the script expression for the
    // window whose stub gets called.
    struct Site {
      const char* name;
      std::function<bool()> open;
      std::string target;
    };
    // A srcdoc frame shares its parent's origin, which lets script in the parent reach the stub
    // through contentWindow.
    const std::string framed =
        "<!doctype html><body><iframe srcdoc='<p>frame</p>'></iframe></body>";
    const Site sites[] = {
        {"service page",
         [&] {
           return load_html(view, "<!doctype html><p>chart</p>", std::string(config::ChartUrl));
         },
         "window"},
        {"embedded page", [&] { return load_uri(view, Local + "/index.html").finished(); },
         "window"},
        {"frame of a service page",
         [&] { return load_html(view, framed, std::string(config::ServiceOrigin) + "/framed"); },
         "document.querySelector('iframe').contentWindow"},
    };
    for (const auto& site : sites) {
      ASSERT_TRUE(site.open()) << site.name;
      for (int round = 0; round < 2; ++round) {  // asking again changes nothing
        for (const auto& call : Calls)
          EXPECT_EQ(invoke_from_page(view, site.target, call[0]),
                    "Command " + std::string(call[1]) + " not allowed by ACL")
              << site.name << ": " << call[0];
      }
    }
    // The window is as it was.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
    EXPECT_FALSE(gtk_window_is_maximized(window));
    EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(view)), width);
    EXPECT_TRUE(app.window("main"));
  });
}

TEST(CallChannel, MalformedMessagesToTheHandlerAreRefusedToo) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = main_view(app);
    ASSERT_TRUE(wait_for_opening_page(view));
    ASSERT_TRUE(load_html(view, "<!doctype html><p>chart</p>", std::string(config::ChartUrl)));
    // Straight to the handler, in the channel's own world, past the page stub.
    static const char* const messages[] = {
        "42",
        "'text'",
        "null",
        "[]",
        "{}",
        "{call: 5}",
        "{call: 'not json'}",
        "{call: '{\"name\": 7}'}",
        "{call: '[\"window:close\"]'}",
        "{call: 'x'.repeat(3 * 1024 * 1024)}",
    };
    for (const char* message : messages) {
      // The last argument names the script world to run in. A rejection may be an Error or a bare
      // value, so the script takes the message where there is one and the value itself otherwise.
      const std::string answer =
          run_js(view,
                 std::string("try { await window.webkit.messageHandlers.pvPlatform.postMessage(") +
                     message +
                     "); return 'resolved'; } catch (e) { return String(e && e.message !== "
                     "undefined ? e.message : e); }",
                 "plotvane-platform");
      // The two spaces surround an empty name. Even '["window:close"]', which contains a real
      // operation, yields no name because it is not an object with a name field.
      EXPECT_EQ(answer, "Command  not allowed by ACL") << message;
    }
    // The page's own world has no handler to call.
    EXPECT_EQ(run_js(view,
                     "return String(window.webkit && window.webkit.messageHandlers && "
                     "window.webkit.messageHandlers.pvPlatform)"),
              "undefined");
  });
}

// A flood of large calls stalled the window: calls past the page's cap are
// refused in the page and never reach the UI process, whether they come
// through the stub or straight as the stub's DOM event.
TEST(CallChannel, OversizedCallsAreRefusedBeforeTheyCross) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = main_view(app);
    ASSERT_TRUE(wait_for_opening_page(view));
    ASSERT_TRUE(load_html(view, "<!doctype html><p>chart</p>", std::string(config::ChartUrl)));
    struct Crossed {
      int times = 0;
    } crossed;
    // Signals are registered when their class is initialised, so the lookup has to follow the
    // creation of a view.
    const guint signal =
        g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
    // An emission hook sees the signal on every instance, so the test needs no access to the
    // view's own content manager.
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
          ++static_cast<Crossed*>(data)->times;
          // TRUE keeps the hook installed; FALSE would remove it after the first emission and the
          // later counts would be too low.
          return TRUE;
        },
        &crossed, nullptr);
    const std::string small = "'window:minimize', {}";
    const std::string big = "'window:minimize', {data: 'x'.repeat(100 * 1024)}";
    EXPECT_EQ(invoke_from_page(view, "window", small),
              "Command window:minimize not allowed by ACL");
    // Shows that the hook does count a call that crosses; without this, the unchanged count later
    // would prove nothing.
    EXPECT_EQ(crossed.times, 1);
    EXPECT_EQ(invoke_from_page(view, "window", big), "Command  not allowed by ACL");
    // Past the stub: the page sends the bridge's event itself, then a small
    // call whose answer comes after anything sent before it.
    run_js(view,
           "document.dispatchEvent(new CustomEvent('pv-platform-call', {detail: JSON.stringify("
           "{id: 1e9, name: 'window:minimize', args: 'x'.repeat(100 * 1024)})})); return 1;");
    EXPECT_EQ(invoke_from_page(view, "window", small),
              "Command window:minimize not allowed by ACL");
    // The two are the small calls before and after; neither the oversized call through the stub
    // nor the one sent as an event added to them.
    EXPECT_EQ(crossed.times, 2) << "an oversized call reached the UI process";
    // The hook belongs to the signal, not to this view, and points at a local variable, so it must
    // go before the function returns.
    g_signal_remove_emission_hook(signal, hook);
  });
}

TEST(CallChannel, PrintingIsRefused) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = main_view(app);
    ASSERT_TRUE(wait_for_opening_page(view));
    ASSERT_TRUE(load_html(view, "<!doctype html><p>chart</p>", std::string(config::ChartUrl)));
    EXPECT_EQ(
        run_js(view,
               "try { await window.print(); return 'printed'; } catch (e) { return e.message; }"),
        "Command webview:print not allowed by ACL");
    // WebKit's own print request (the channel's world keeps the original
    // print) is refused without a dialog.
    struct Asked {
      int times = 0;
    } asked;
    const guint signal = g_signal_lookup("print", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
          ++static_cast<Asked*>(data)->times;
          // Keeps the hook for further emissions. It is not the signal's own "handled" result, so
          // the hook counts without suppressing a dialog.
          return TRUE;
        },
        &asked, nullptr);
    EXPECT_EQ(run_js(view, "window.print(); return 'returned'", "plotvane-platform"), "returned");
    EXPECT_TRUE(wait_until([&] { return asked.times == 1; }, 5s));
    g_signal_remove_emission_hook(signal, hook);
    // Lets a dialog that was about to open do so before the windows are counted.
    display_test::run_pending();
    GList* windows = gtk_application_get_windows(app.gtk_application());
    EXPECT_EQ(g_list_length(windows), 1u);  // no print dialog
  });
}

}  // namespace

namespace {

TEST(MainWebView, LoadsAskedForFromAnotherThreadAreQueuedToTheMainLoop) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = main_view(app);
    ASSERT_TRUE(wait_for_opening_page(view));
    const std::string target = Local + "/waiting.html";
    LoadWatch loads(view);
    EXPECT_TRUE(loads
                    .run_to_load(
                        [&] {
                          bool accepted = false;
                          // The main thread is blocked in join() meanwhile, so navigate() has to
                          // return without waiting for the main loop, or both threads would hang.
                          // Its success means the load was accepted, not begun.
                          std::thread([&] {
                            auto window = app.window("main");
                            accepted = window && window->navigate(target).ok();
                          }).join();
                          EXPECT_TRUE(accepted);
                          // Not before the loop runs it.
                          EXPECT_NE(webkit_web_view_get_uri(view), target);
                        },
                        [&](const std::string& uri) { return same_address(uri, target); })
                    .as_assertion());

    // Gone windows are not found from other threads either.
    gtk_window_destroy(app.window("main")->gtk_window());
    // Starts as true so that the check passes only if the thread really wrote its answer.
    bool found = true;
    std::thread([&] { found = app.window("main").has_value(); }).join();
    EXPECT_FALSE(found);
  });
}

// A callback's finish page is loaded at once while the waiting page may still
// be queued from the policy's thread: the later request must stay on screen.
TEST(MainWebView, ALoadAskedForLaterWinsOverOneStillQueued) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = main_view(app);
    ASSERT_TRUE(wait_for_opening_page(view));
    const std::string queued = Local + "/waiting.html";
    const std::string later = Local + "/index.html";
    LoadWatch loads(view);
    EXPECT_TRUE(loads
                    .run_to_load(
                        [&] {
                          // Joining first fixes the order: this request is already queued when the
                          // next one is made, and the main loop has not run in between.
                          std::thread([&] { (void)app.window("main")->navigate(queued); }).join();
                          ASSERT_TRUE(app.window("main")->navigate(later).ok());
                        },
                        [&](const std::string& uri) { return same_address(uri, later); })
                    .as_assertion());
    // Gives the earlier request, if it were still queued, its chance to run and replace the page
    // before the address is checked.
    display_test::run_pending();
    EXPECT_EQ(webkit_web_view_get_uri(view), later);
    EXPECT_FALSE(webkit_web_view_is_loading(view));
  });
}

TEST(MainWebView, EveryNavigationAndNewWindowGoesToThePolicyAndNoSecondViewOpens) {
  run_shell([](platform::App& app) {
    WebKitWebView* view = main_view(app);
    ASSERT_TRUE(wait_for_opening_page(view));
    ASSERT_TRUE(load_html(view, "<!doctype html><p>chart</p>", std::string(config::ChartUrl)));
    const std::string before = webkit_web_view_get_uri(view);
    const std::string blocked = "https://" + std::string(config::BlockedDomain) + "/";
    static constexpr const char* ClickBlankLink =
        "const a = document.createElement('a'); a.href = '%s'; a.target = '_blank'; "
        "document.body.appendChild(a); a.click()";
    static const char* const attempts[] = {"location.href = '%s'", "window.open('%s')",
                                           ClickBlankLink};
    for (const char* attempt : attempts) {
      std::string script(attempt);
      script.replace(script.find("%s"), 2, blocked);
      run_js(view, script + "; return 'asked'");
      // A refused attempt uses up the full two seconds, so the three attempts take about six.
      EXPECT_FALSE(wait_until([&] { return webkit_web_view_get_uri(view) != before; }, 2s))
          << attempt;
    }
    // An allowed new-window request still opens no second window.
    run_js(view, "window.open('" + std::string(config::ServiceOrigin) + "/other'); return 'asked'");
    display_test::run_pending();
    EXPECT_EQ(g_list_length(gtk_application_get_windows(app.gtk_application())), 1u);
  });
}

}  // namespace
