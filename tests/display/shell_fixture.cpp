#include "shell_fixture.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "config/embedded_pages.h"
#include "config/generated_context.h"
#include "main/setup.h"
#include "main/startup.h"

namespace display_test {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool timed_out = false;
  guint timer = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  if (!timed_out) g_source_remove(timer);
  return done();
}

void run_pending() {
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

void run_shell(const std::function<void(platform::App&)>& body) {
  platform::AppBuilder builder = app::assemble();
  bool ran = false;
  builder.setup([&](platform::App& app) {
    platform::Status status = app::setup(app);
    if (!status) return status;
    ran = true;
    body(app);
    app.quit();
    return status;
  });
  char program[] = "plotvane";
  char* argv[] = {program, nullptr};
  platform::Status status = std::move(builder).run(
      config::make_generated_context(config::make_embedded_pages()), 1, argv);
  EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error().description);
  EXPECT_TRUE(ran);
}

std::string run_js(WebKitWebView* view, const std::string& body, const char* world) {
  struct Outcome {
    bool done = false;
    std::string text;
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          out->text = std::string("exception: ") + (error ? error->message : "");
          if (error) g_error_free(error);
        } else {
          char* text = jsc_value_to_string(value);
          out->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  if (!wait_until([&] { return outcome.done; })) return "timeout";
  return outcome.text;
}

bool wait_for_load(WebKitWebView* view, std::chrono::milliseconds timeout) {
  return wait_until([&] { return !webkit_web_view_is_loading(view); }, timeout);
}

bool load_html(WebKitWebView* view, const std::string& html, const std::string& base_uri) {
  // Started first, so that the end of an earlier load is not taken for this one's.
  struct Progress {
    bool started = false;
    bool finished = false;
  } progress;
  gulong id = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* p = static_cast<Progress*>(data);
        if (event == WEBKIT_LOAD_STARTED) p->started = true;
        if (event == WEBKIT_LOAD_FINISHED && p->started) p->finished = true;
      }),
      &progress);
  webkit_web_view_load_html(view, html.c_str(), base_uri.c_str());
  bool ok = wait_until([&] { return progress.finished; });
  g_signal_handler_disconnect(view, id);
  return ok;
}

}  // namespace display_test
