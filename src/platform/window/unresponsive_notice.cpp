#include "platform/window/unresponsive_notice.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <utility>

#include "platform/glib/glib_ptr.h"
#include "platform/glib/timer.h"
#include "platform/web/load_failures.h"
#include "platform/window/notice_presence.h"

namespace platform {
namespace {

constexpr const char* NoticeKey = "plotvane-unresponsive-notice";
constexpr const char* ProbeWorld = "plotvane-probe";

// Lives as long as the overlay; its signals have the overlay as receiver.
struct Notice {
  WebKitWebView* view = nullptr;
  GtkRevealer* revealer = nullptr;
  UnresponsiveTimes times;
  Timer timer;  // shows the notice once a grace or a Wait has run out
  Timer probe_timer;
  // The question in flight, if any; cancelled with the notice.
  RefPtr<GCancellable> probe;
  gint64 probe_sent = 0;
  bool overdue = false;
  int dialogs = 0;  // the page's own dialogs now shown

  ~Notice() { stop(); }

  void stop() {
    timer.stop();
    probe_timer.stop();
    if (probe) g_cancellable_cancel(probe.get());
    probe = nullptr;
  }

  bool stuck() const { return overdue || !webkit_web_view_get_is_web_process_responsive(view); }

  // While the page shows one of its dialogs (alert, confirm, prompt, the
  // question before leaving) its scripts wait for the user: no answer
  // comes, and none is owed.
  void dialog_opened() {
    ++dialogs;
    if (std::exchange(overdue, false) && !stuck()) hide();
  }

  void dialog_closed() {
    if (dialogs > 0) --dialogs;
    // The question in flight waited for the dialog; its time starts now.
    if (dialogs == 0 && probe) probe_sent = g_get_monotonic_time();
  }

  void show_after(std::chrono::milliseconds delay) {
    timer.start(delay, [this] {
      if (stuck()) reveal_notice(revealer, true);
    });
  }

  void hide() {
    timer.stop();
    reveal_notice(revealer, false);
  }

  void keep_probing() {
    probe_timer.start(times.probe_every, [this] {
      check();
      keep_probing();
    });
  }

  void check() {
    if (probe) {
      const auto waited = std::chrono::microseconds(g_get_monotonic_time() - probe_sent);
      if (!overdue && dialogs == 0 && waited >= times.probe_answer) {
        overdue = true;
        // After Wait, its own timer brings the notice back.
        if (!timer.pending()) reveal_notice(revealer, true);
      }
      return;
    }
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view)));
    if (!GTK_IS_WINDOW(window) || !window_in_view(window)) return;
    probe = adopt_ref(g_cancellable_new());
    probe_sent = g_get_monotonic_time();
    webkit_web_view_evaluate_javascript(view, "0", -1, ProbeWorld, nullptr, probe.get(),
                                        &Notice::on_answer, this);
  }

  static void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    auto value = adopt_ref(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // may be gone
    // Any answer, an error too (the process ended, the page went), is no hang.
    auto* notice = static_cast<Notice*>(data);
    notice->probe = nullptr;
    const bool was_overdue = std::exchange(notice->overdue, false);
    if (was_overdue && !notice->stuck()) notice->hide();
  }
};

Notice* notice_of(gpointer overlay) {
  return static_cast<Notice*>(g_object_get_data(G_OBJECT(overlay), NoticeKey));
}

void on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer overlay) {
  Notice* notice = notice_of(overlay);
  if (!notice) return;
  if (!notice->stuck())
    notice->hide();
  else if (!webkit_web_view_get_is_web_process_responsive(view))
    notice->show_after(notice->times.grace);
}

// The engine shows the page's dialog as a child of the view, added as the
// signal's default handler runs, and removes it when the user has answered.
void on_dialog_gone(GtkWidget* dialog, GParamSpec*, gpointer overlay) {
  if (gtk_widget_get_parent(dialog)) return;
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(on_dialog_gone), overlay);
  if (Notice* notice = notice_of(overlay)) notice->dialog_closed();
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog*, gpointer overlay) {
  Notice* notice = notice_of(overlay);
  if (!notice) return FALSE;
  notice->dialog_opened();
  struct Shown {
    RefPtr<GtkWidget> overlay;
    RefPtr<WebKitWebView> view;
    GtkWidget* last_before;
  };
  // Once the engine has put its dialog up, its widget tells when it goes.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        const auto* shown = static_cast<Shown*>(data);
        GtkWidget* dialog = gtk_widget_get_last_child(GTK_WIDGET(shown->view.get()));
        if (dialog && dialog != shown->last_before)
          g_signal_connect_object(dialog, "notify::parent", G_CALLBACK(on_dialog_gone),
                                  shown->overlay.get(), GConnectFlags{});
        else if (Notice* notice = notice_of(shown->overlay.get()))
          notice->dialog_closed();  // already answered, or shown some other way
        return G_SOURCE_REMOVE;
      },
      new Shown{retain_ref(GTK_WIDGET(overlay)), retain_ref(view),
                gtk_widget_get_last_child(GTK_WIDGET(view))},
      [](gpointer data) { delete static_cast<Shown*>(data); });
  return FALSE;  // the engine shows it
}

void on_wait(GtkButton*, gpointer overlay) {
  Notice* notice = notice_of(overlay);
  if (!notice) return;
  notice->hide();
  notice->show_after(notice->times.wait);
}

void on_reload(GtkButton*, gpointer overlay) {
  Notice* notice = notice_of(overlay);
  if (!notice) return;
  notice->hide();
  notice->overdue = false;
  webkit_web_view_terminate_web_process(notice->view);
}

// The notice's own colours, whatever the theme: an opaque dark bar whose
// buttons' focus ring, white and set off from the button by the bar's own
// colour, is 3:1 and more against the bar and against each button (WCAG
// 2.2, focus appearance), drawn at once rather than faded in. On focus,
// not focus-visible, which GTK 4.8's style sheets do not know.
constexpr const char* NoticeCss =
    ".plotvane-notice { background-color: #1b1f27; color: #ffffff; }"
    ".plotvane-notice button { transition: none; }"
    ".plotvane-notice button:focus {"
    " box-shadow: 0 0 0 2px #1b1f27, 0 0 0 5px #ffffff; }";

void style_notices(GtkWidget* bar) {
  GdkDisplay* display = gtk_widget_get_display(bar);
  constexpr const char* StyledKey = "plotvane-notice-styled";
  if (g_object_get_data(G_OBJECT(display), StyledKey)) return;
  GtkCssProvider* css = gtk_css_provider_new();
#if GTK_CHECK_VERSION(4, 12, 0)
  gtk_css_provider_load_from_string(css, NoticeCss);
#else
  gtk_css_provider_load_from_data(css, NoticeCss, -1);
#endif
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display keeps the provider as long as it lives.
  g_object_set_data_full(G_OBJECT(display), StyledKey, css, g_object_unref);
}

GtkWidget* button(const char* label, const char* name, GCallback clicked, GtkWidget* overlay) {
  GtkWidget* widget = gtk_button_new_with_label(label);
  gtk_widget_set_name(widget, name);
  g_signal_connect_object(widget, "clicked", clicked, overlay, GConnectFlags{});
  return widget;
}

}  // namespace

GtkWidget* with_unresponsive_notice(WebKitWebView* view, GtkWidget* content,
                                    UnresponsiveTimes times) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), content);

  const char* text = _("This page isn’t responding. You can wait for it or reload it.");
  GtkWidget* bar =
      GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing",
                              12, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT, nullptr));
  gtk_widget_add_css_class(bar, "app-notification");
  gtk_widget_add_css_class(bar, "plotvane-notice");
  style_notices(bar);
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
  GtkWidget* label = gtk_label_new(text);
  gtk_box_append(GTK_BOX(bar), label);
  gtk_box_append(GTK_BOX(bar),
                 button(_("Wait"), UnresponsiveWaitName, G_CALLBACK(on_wait), overlay));
  GtkWidget* reload = button(_("Reload"), UnresponsiveReloadName, G_CALLBACK(on_reload), overlay);
  gtk_widget_add_css_class(reload, "suggested-action");
  gtk_box_append(GTK_BOX(bar), reload);

  GtkWidget* revealer = gtk_revealer_new();
  gtk_widget_set_name(revealer, UnresponsiveNoticeName);
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  gtk_revealer_set_child(GTK_REVEALER(revealer), bar);
  gtk_widget_set_halign(revealer, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(revealer, GTK_ALIGN_START);
  add_notice(GTK_OVERLAY(overlay), GTK_REVEALER(revealer));

  auto* notice = new Notice;
  notice->view = view;
  notice->revealer = GTK_REVEALER(revealer);
  notice->times = times;
  g_object_set_data_full(G_OBJECT(overlay), NoticeKey, notice,
                         [](gpointer p) { delete static_cast<Notice*>(p); });
  // The view goes with the overlay's children, before the notice is freed.
  g_signal_connect(overlay, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     if (Notice* n = notice_of(widget)) n->stop();
                   }),
                   nullptr);
  g_signal_connect_object(view, "script-dialog", G_CALLBACK(on_script_dialog), overlay,
                          GConnectFlags{});
  // The page's dialogs end with its process, whatever becomes of their widgets.
  g_signal_connect_object(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer overlay) {
        if (Notice* notice = notice_of(overlay)) notice->dialogs = 0;
      }),
      overlay, GConnectFlags{});
  g_signal_connect_object(view, "notify::is-web-process-responsive",
                          G_CALLBACK(on_responsive_changed), overlay, GConnectFlags{});
  notice->keep_probing();
  return overlay;
}

bool page_stuck(GtkWidget* notice) {
  Notice* found = notice ? notice_of(notice) : nullptr;
  return found && found->stuck();
}

GtkWidget* unresponsive_notice_in(GtkWidget* overlay) {
  Notice* notice = notice_of(overlay);
  return notice ? GTK_WIDGET(notice->revealer) : nullptr;
}

}  // namespace platform
