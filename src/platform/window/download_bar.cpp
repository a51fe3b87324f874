#include "platform/window/download_bar.h"

#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/glib/glib_ptr.h"
#include "platform/window/notice_presence.h"

namespace platform {
namespace {

constexpr const char* BarKey = "plotvane-download-bar";
// Rows that have ended beyond this many give way to new ones; a row still
// coming in always stays, so that it can be stopped.
constexpr std::size_t MaxEndedRows = 3;
// The byte count is written at most this often (microseconds): a fast
// transfer reports many times a second, and text changes cost a layout.
constexpr gint64 TextEvery = 200000;

struct Bar;

// One download's row. Lives in its bar's list until dismissed; the
// downloads code holds it as what it tells of the transfer.
class Row final : public DownloadProgress, public std::enable_shared_from_this<Row> {
 public:
  Row(Bar* bar, const std::string& name, std::function<void()> cancel);
  ~Row() override;
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  GtkWidget* widget() const { return box_.get(); }
  bool ended() const { return ended_; }

  void received(std::uint64_t bytes, std::uint64_t total) override;
  void completed(const std::string& path) override;
  void failed() override;
  void cancelled() override;

 private:
  static void on_cancel(GtkButton*, gpointer row);
  static void on_open(GtkButton*, gpointer row);
  static void on_show(GtkButton*, gpointer row);
  static void on_dismiss(GtkButton*, gpointer row);
  static void on_focus_changed(GtkWidget* box, GParamSpec*, gpointer);
  void end(const char* status);
  // Says in the row why `button`'s file or folder was not shown; the
  // focus stays where it is.
  OpenFailed say_failure_of(GtkWidget* button);
  void say_failure(GtkWidget* button, OpenFailure why);
  void set_status(const char* status, bool failure);
  void write_text();
  void stop_text_timer();
  GtkWidget* add_button(GtkWidget* box, const char* label, const char* name, GCallback clicked);

  Bar* bar_;
  std::string name_;
  std::function<void()> cancel_;
  std::string path_;
  bool ended_ = false;
  std::uint64_t bytes_ = 0;
  std::uint64_t total_ = 0;
  gint64 text_written_ = 0;
  guint text_timer_ = 0;
  RefPtr<GtkWidget> box_;
  GtkWidget* progress_ = nullptr;
  GtkWidget* status_ = nullptr;
  GtkWidget* cancel_button_ = nullptr;
  GtkWidget* open_button_ = nullptr;
  GtkWidget* show_button_ = nullptr;
  GtkWidget* dismiss_button_ = nullptr;
};

// Lives as long as the revealer, attached to it.
struct Bar {
  GtkRevealer* revealer = nullptr;
  GtkWidget* rows = nullptr;
  GtkWidget* page = nullptr;
  LaunchPreparer prepare_launch;
  std::vector<std::shared_ptr<Row>> shown;

  std::shared_ptr<Row> add(const std::string& name, std::function<void()> cancel) {
    auto row = std::make_shared<Row>(this, name, std::move(cancel));
    gtk_box_append(GTK_BOX(rows), row->widget());
    shown.push_back(row);
    std::size_t ended =
        std::count_if(shown.begin(), shown.end(), [](const auto& r) { return r->ended(); });
    for (auto it = shown.begin(); ended > MaxEndedRows && it != shown.end();) {
      if ((*it)->ended()) {
        gtk_box_remove(GTK_BOX(rows), (*it)->widget());
        it = shown.erase(it);
        --ended;
      } else {
        ++it;
      }
    }
    reveal_notice(revealer, true);
    return row;
  }

  void dismiss(Row* row) {
    GtkWidget* ancestor = row->widget();
    auto* window = GTK_WINDOW(gtk_widget_get_root(ancestor));
    GtkWidget* widget = window ? gtk_window_get_focus(window) : nullptr;
    const bool had_focus = widget && gtk_widget_is_ancestor(widget, ancestor);
    gtk_box_remove(GTK_BOX(rows), ancestor);
    const auto it = std::ranges::find_if(shown, [&](const auto& r) { return r.get() == row; });
    // The row may be the one whose button is being clicked: it goes once
    // the click is over.
    if (it != shown.end()) {
      auto keep = std::move(*it);
      shown.erase(it);
      g_idle_add_full(
          G_PRIORITY_DEFAULT, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
          new std::shared_ptr<Row>(std::move(keep)),
          [](gpointer p) { delete static_cast<std::shared_ptr<Row>*>(p); });
    }
    if (shown.empty()) reveal_notice(revealer, false);
    if (had_focus) gtk_widget_grab_focus(page);
  }
};

Bar* bar_of(GtkWidget* bar) { return static_cast<Bar*>(g_object_get_data(G_OBJECT(bar), BarKey)); }

GtkWidget* named(GtkWidget* widget, const char* name) {
  gtk_widget_set_name(widget, name);
  return widget;
}

std::string size_text(std::uint64_t bytes) {
  const GUniquePtr<char> text(g_format_size(bytes));
  return text.get();
}

Row::Row(Bar* bar, const std::string& name, std::function<void()> cancel)
    : bar_(bar), name_(name), cancel_(std::move(cancel)) {
  box_ = retain_ref(
      GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "spacing",
                              12, "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr)));
  GtkWidget* box = named(box_.get(), DownloadRowName);
  gtk_widget_add_css_class(box, "plotvane-download");
  gtk_accessible_update_property(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(),
                                 -1);
  g_signal_connect(box, "notify::has-focus", G_CALLBACK(on_focus_changed), nullptr);

  GtkWidget* icon = gtk_image_new_from_icon_name("folder-download-symbolic");
  gtk_image_set_pixel_size(GTK_IMAGE(icon), 24);
  gtk_widget_add_css_class(icon, "dim-label");
  gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  gtk_box_append(GTK_BOX(box), icon);

  GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_hexpand(text, TRUE);
  gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
  GtkWidget* title = named(gtk_label_new(name.c_str()), DownloadFileName);
  gtk_label_set_xalign(GTK_LABEL(title), 0);
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_add_css_class(title, "heading");
  gtk_box_append(GTK_BOX(text), title);
  progress_ = named(gtk_progress_bar_new(), DownloadProgressName);
  gtk_accessible_update_property(GTK_ACCESSIBLE(progress_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 _("Download progress"), -1);
  gtk_box_append(GTK_BOX(text), progress_);
  // Translators: a download the user confirmed, before its first bytes.
  status_ = named(gtk_label_new(_("Starting…")), DownloadStatusName);
  gtk_label_set_xalign(GTK_LABEL(status_), 0);
  gtk_widget_add_css_class(status_, "caption");
  gtk_widget_add_css_class(status_, "dim-label");
  gtk_box_append(GTK_BOX(text), status_);
  gtk_box_append(GTK_BOX(box), text);

  cancel_button_ = add_button(box, _("Cancel"), DownloadCancelName, G_CALLBACK(on_cancel));
  // Translators: opens the downloaded file.
  open_button_ = add_button(box, _("Open"), DownloadOpenName, G_CALLBACK(on_open));
  gtk_widget_add_css_class(open_button_, "suggested-action");
  show_button_ = add_button(box, _("Show in Folder"), DownloadShowName, G_CALLBACK(on_show));
  gtk_widget_set_visible(open_button_, FALSE);
  gtk_widget_set_visible(show_button_, FALSE);
  // Usable once it has ended: what comes in stays in view until then. Kept
  // in its place meanwhile, so the rows' buttons line up.
  dismiss_button_ =
      named(gtk_button_new_from_icon_name("window-close-symbolic"), DownloadDismissName);
  GtkWidget* dismiss = dismiss_button_;
  gtk_widget_set_sensitive(dismiss, FALSE);
  gtk_widget_add_css_class(dismiss, "flat");
  gtk_widget_add_css_class(dismiss, "circular");
  gtk_widget_set_valign(dismiss, GTK_ALIGN_CENTER);
  // Translators: removes a download's row from the window's download bar.
  gtk_widget_set_tooltip_text(dismiss, _("Dismiss"));
  gtk_accessible_update_property(GTK_ACCESSIBLE(dismiss), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 _("Dismiss"), -1);
  g_signal_connect(dismiss, "clicked", G_CALLBACK(on_dismiss), this);
  gtk_box_append(GTK_BOX(box), dismiss);
}

Row::~Row() { stop_text_timer(); }

GtkWidget* Row::add_button(GtkWidget* box, const char* label, const char* name, GCallback clicked) {
  GtkWidget* button = named(gtk_button_new_with_mnemonic(label), name);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", clicked, this);
  gtk_box_append(GTK_BOX(box), button);
  return button;
}

void Row::received(std::uint64_t bytes, std::uint64_t total) {
  if (ended_) return;
  bytes_ = bytes;
  total_ = total;
  if (total > 0)
    gtk_progress_bar_set_fraction(
        GTK_PROGRESS_BAR(progress_),
        std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total)));
  else
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progress_));
  if (g_get_monotonic_time() - text_written_ >= TextEvery || bytes == total) {
    write_text();
  } else if (!text_timer_) {
    // The count goes up to date soon even when the transfer stalls now.
    text_timer_ = g_timeout_add(
        static_cast<guint>(TextEvery / 1000),
        [](gpointer row) -> gboolean {
          auto* self = static_cast<Row*>(row);
          self->text_timer_ = 0;
          self->write_text();
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

void Row::write_text() {
  stop_text_timer();
  text_written_ = g_get_monotonic_time();
  const GUniquePtr<char> text(
      total_ > 0
          // Translators: how much of a download has come in, e.g. "1.2 MB of 4.0 MB".
          ? g_strdup_printf(_("%s of %s"), size_text(bytes_).c_str(), size_text(total_).c_str())
          : g_strdup(size_text(bytes_).c_str()));
  gtk_label_set_text(GTK_LABEL(status_), text.get());
}

void Row::stop_text_timer() {
  if (text_timer_) g_source_remove(text_timer_);
  text_timer_ = 0;
}

void Row::set_status(const char* status, bool failure) {
  gtk_label_set_text(GTK_LABEL(status_), status);
  // Dimmed text would be too faint to read as a warning.
  if (failure) {
    gtk_widget_remove_css_class(status_, "dim-label");
    gtk_widget_add_css_class(status_, "error");
  } else {
    gtk_widget_remove_css_class(status_, "error");
    gtk_widget_add_css_class(status_, "dim-label");
  }
  gtk_accessible_update_property(GTK_ACCESSIBLE(box_.get()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 status, -1);
}

void Row::end(const char* status) {
  ended_ = true;
  stop_text_timer();
  set_status(status, false);
  GtkWidget* focus = nullptr;
  if (auto* window = GTK_WINDOW(gtk_widget_get_root(box_.get())))
    focus = gtk_window_get_focus(window);
  const bool had_focus = focus == cancel_button_;
  gtk_widget_set_visible(cancel_button_, FALSE);
  gtk_widget_set_sensitive(dismiss_button_, TRUE);
  // Cancel goes, and the page chose when: a key meant for it must not
  // reach Open. The row itself holds the focus in its place.
  if (had_focus) {
    gtk_widget_set_focusable(box_.get(), TRUE);
    gtk_widget_grab_focus(box_.get());
  }
}

// A stop of the Tab order only while it holds the focus Cancel had.
void Row::on_focus_changed(GtkWidget* box, GParamSpec*, gpointer) {
  if (!gtk_widget_has_focus(box)) gtk_widget_set_focusable(box, FALSE);
}

void Row::completed(const std::string& path) {
  path_ = path;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), 1.0);
  gtk_widget_set_visible(progress_, FALSE);
  gtk_widget_set_visible(open_button_, TRUE);
  gtk_widget_set_visible(show_button_, TRUE);
  // Translators: a download's state, the whole file saved.
  end(_("Finished"));
}

void Row::failed() {
  gtk_widget_set_visible(progress_, FALSE);
  end(_("Failed: nothing was saved"));
}

void Row::cancelled() {
  gtk_widget_set_visible(progress_, FALSE);
  // Translators: a download's state, stopped by the user.
  end(_("Cancelled"));
}

void Row::on_cancel(GtkButton*, gpointer row) {
  auto* self = static_cast<Row*>(row);
  if (!self->ended_ && self->cancel_) self->cancel_();
}

OpenFailed Row::say_failure_of(GtkWidget* button) {
  // A try again starts from the finished row.
  set_status(_("Finished"), false);
  gtk_accessible_reset_property(GTK_ACCESSIBLE(open_button_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
  gtk_accessible_reset_property(GTK_ACCESSIBLE(show_button_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
  // The answer may come after the row was dismissed.
  return [row = weak_from_this(), button](OpenFailure why) {
    if (auto self = row.lock()) self->say_failure(button, why);
  };
}

void Row::say_failure(GtkWidget* button, OpenFailure why) {
  const char* text = nullptr;
  switch (why) {
    case OpenFailure::FileGone:
      // Translators: a downloaded file was moved or deleted since it was saved.
      text = _("The file is no longer there");
      break;
    case OpenFailure::NoProgram:
      // Translators: Open found no program for a downloaded file's type.
      text = _("No program is set up to open this kind of file");
      break;
    case OpenFailure::NotOpened:
      // Translators: Open could not start the program set for a downloaded file's type.
      text = _("The file could not be opened");
      break;
    case OpenFailure::FolderNotShown:
      // Translators: Show in Folder found neither a file manager nor a program for folders.
      text = _("The folder could not be shown");
      break;
  }
  set_status(text, true);
  // Heard on the button that was used, which keeps the focus.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text,
                                 -1);
}

void Row::on_open(GtkButton* button, gpointer row) {
  auto* self = static_cast<Row*>(row);
  if (self->path_.empty()) return;
  open_file(GTK_WIDGET(button), self->path_, self->bar_->prepare_launch,
            self->say_failure_of(GTK_WIDGET(button)));
}

void Row::on_show(GtkButton* button, gpointer row) {
  auto* self = static_cast<Row*>(row);
  if (self->path_.empty()) return;
  show_in_folder(GTK_WIDGET(button), self->path_, self->bar_->prepare_launch,
                 self->say_failure_of(GTK_WIDGET(button)));
}

void Row::on_dismiss(GtkButton*, gpointer row) {
  auto* self = static_cast<Row*>(row);
  self->bar_->dismiss(self);
}

// The bar's look: a toolbar at the window's foot, set off by a line, its
// rows apart. The focus ring of its buttons and rows is a solid dark blue
// clear of the widget, 3:1 and more against the bar (WCAG 2.2, focus
// appearance), where the theme's half-transparent one is not; on focus,
// not focus-visible, which GTK 4.8's style sheets do not know.
constexpr const char* BarCss =
    ".plotvane-downloads { border-top: 1px solid alpha(currentColor, 0.15);"
    " background-color: @theme_bg_color; padding: 6px 12px; }"
    ".plotvane-download { padding: 6px 0; }"
    ".plotvane-download:focus { outline: 3px solid #1a5fb4; outline-offset: 1px; }"
    ".plotvane-downloads button { transition: none; }"
    ".plotvane-downloads button:focus {"
    " outline: 3px solid #1a5fb4; outline-offset: 1px; }"
    ".plotvane-download progressbar trough, .plotvane-download progressbar progress {"
    " min-height: 4px; }";

void style_bar(GtkWidget* bar) {
  GdkDisplay* display = gtk_widget_get_display(bar);
  constexpr const char* StyledKey = "plotvane-download-bar-styled";
  if (g_object_get_data(G_OBJECT(display), StyledKey)) return;
  GtkCssProvider* css = gtk_css_provider_new();
#if GTK_CHECK_VERSION(4, 12, 0)
  gtk_css_provider_load_from_string(css, BarCss);
#else
  gtk_css_provider_load_from_data(css, BarCss, -1);
#endif
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_set_data_full(G_OBJECT(display), StyledKey, css, g_object_unref);
}

}  // namespace

GtkWidget* new_download_bar(GtkWidget* page, LaunchPreparer prepare_launch) {
  GtkWidget* rows =
      GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL,
                              "accessible-role", GTK_ACCESSIBLE_ROLE_REGION, nullptr));
  gtk_widget_add_css_class(rows, "plotvane-downloads");
  gtk_accessible_update_property(GTK_ACCESSIBLE(rows), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 _("Downloads"), -1);
  style_bar(rows);
  GtkWidget* revealer = named(gtk_revealer_new(), DownloadBarName);
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_revealer_set_child(GTK_REVEALER(revealer), rows);
  hide_when_concealed(GTK_REVEALER(revealer));
  auto* bar = new Bar{GTK_REVEALER(revealer), rows, page, std::move(prepare_launch), {}};
  g_object_set_data_full(G_OBJECT(revealer), BarKey, bar,
                         [](gpointer p) { delete static_cast<Bar*>(p); });
  return revealer;
}

DownloadShelf download_shelf(GtkWidget* bar) {
  const std::shared_ptr<GWeakRef> weak(new GWeakRef, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  g_weak_ref_init(weak.get(), bar);
  return [weak](const std::string& name,
                std::function<void()> cancel) -> std::shared_ptr<DownloadProgress> {
    auto alive = adopt_ref(static_cast<GtkWidget*>(g_weak_ref_get(weak.get())));
    Bar* found = alive ? bar_of(alive.get()) : nullptr;
    if (!found) return nullptr;
    return found->add(name, std::move(cancel));
  };
}

}  // namespace platform
