#include "platform/app/app.h"

#include <glib-unix.h>
#include <glib/gi18n-lib.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/app/app_core.h"
#include "platform/app/bus_instance.h"
#include "platform/app/color_scheme.h"
#include "platform/app/instance_socket.h"
#include "platform/app/launch_token.h"
#include "platform/app/renderer.h"
#include "platform/app/sandbox_check.h"
#include "platform/app/start_up_failure_window.h"
#include "platform/glib/main_thread.h"
#include "platform/web/asset_scheme.h"
#include "platform/web/language_tags.h"
#include "platform/web/web_data.h"
#include "platform/window/menu.h"
#if PLOTVANE_TEST_HOOKS
#include "platform/web/test_network.h"
#endif
#include "platform/window/window.h"
#include "platform/window/window_icon.h"

namespace platform {
namespace detail {

const WindowEntry* AppCore::find_window(std::string_view label) const {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

void AppCore::add_window(const std::string& label, WindowEntry entry) {
  windows[label] = entry;
  const std::lock_guard lock(labels_mutex);
  labels.emplace(label, 0);
}

void AppCore::remove_window(std::string_view label) {
  {
    const std::lock_guard lock(labels_mutex);
    if (auto it = labels.find(label); it != labels.end()) labels.erase(it);
  }
  // Last: `label` may view the key of this very entry.
  if (auto it = windows.find(label); it != windows.end()) windows.erase(it);
}

}  // namespace detail

namespace {

using detail::AppCore;

[[noreturn]] void programming_error(const char* what) {
  std::fprintf(stderr, "platform: %s\n", what);
  std::abort();
}

void run_setup_once(AppCore& core) {
  if (core.setup_ran) return;
  core.setup_ran = true;
  if (core.sandbox_failure) {
    // In place of the first window; the run then ends as a failed start.
    show_start_up_failure(core.gtk_app.get(), core.context.settings.product_name,
                          core.failure_heading.empty() ? "" : _(core.failure_heading.c_str()),
                          sandbox_failure_description(*core.sandbox_failure, true));
    return;
  }
  App app = core.handle();
  const Status status = core.setup ? core.setup(app) : success();
  if (!status) {
    core.setup_error = status.error();
    g_application_quit(G_APPLICATION(core.gtk_app.get()));
  }
}

// A later launch, handed over: its links to the deep-link facility, then
// the launch itself to the application's handler.
void second_launch(AppCore& core, std::vector<std::string> args, std::string cwd,
                   std::string token) {
  core.activation_token = std::move(token);
  if (core.deep_link) {
    auto links = DeepLinkFacility::links_in(args, core.context.settings.deep_link_schemes);
    if (!links.empty()) core.deep_link->announce(links);
  }
  // The handler runs off the main loop, as the listener of a launch would:
  // whatever it asks of windows is queued back to the main thread.
  if (!core.single_instance || !core.single_instance->on_second_launch) return;
  auto run = [handler = core.single_instance->on_second_launch, app = core.handle(),
              args = std::move(args), cwd = std::move(cwd)]() mutable {
    handler(std::move(app), std::move(args), std::move(cwd));
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    run();  // no thread to be had: here, then
  }
}

// The user's languages as the engine's: its Accept-Language and the pages'
// navigator.languages.
void prefer_user_languages() {
  std::vector<std::string> tags = language_tags(g_get_language_names());
  // "C" and "POSIX" name no language. Left to itself the engine would send
  // "C"; handed "C", it uses its default language.
  if (tags.empty()) tags.emplace_back("C");
  std::vector<const char*> list;
  list.reserve(tags.size() + 1);
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), list.data());
}

// The network process starts only when the engine first needs it: asked
// first, it starts while the rest of the start-up runs, and the first
// host's address is known by the time the page asks for it.
void start_network_process(const AppCore& core) {
#if PLOTVANE_TEST_HOOKS
  // A test network's settings start it; names are the proxy's to look up.
  if (core.test_network) {
    apply_test_network(*core.test_network);
    return;
  }
#endif
  if (!core.first_host.empty())
    webkit_network_session_prefetch_dns(webkit_network_session_get_default(),
                                        core.first_host.c_str());
}

void on_startup(GApplication*, gpointer data) {
  auto& core = *static_cast<AppCore*>(data);
  name_x11_windows_after(core.context.settings.identifier);
  // The name the desktop shows for the application (its notifications').
  const auto& name = core.context.settings.product_name;
  if (!name.empty() && g_strcmp0(g_get_application_name(), g_get_prgname()) == 0)
    g_set_application_name(name.c_str());
  // Before anything of the engine's: without its sandbox the engine would
  // abort at its first helper process, and it never runs without one.
  if ((core.sandbox_failure = sandbox_cannot_start())) return;
  // Its folders are private from the start.
  keep_web_data();
  start_network_process(core);
  prefer_user_languages();
  core.color_scheme = ColorSchemeFollower::start();
  register_asset_scheme(core.context.settings.local_asset_scheme, core.context.pages);
  detail::install_standard_actions(core);
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto& core = *static_cast<AppCore*>(data);
  if (!g_application_command_line_get_is_remote(command_line)) {
    // The first launch: its own arguments, links included, are not announced.
    run_setup_once(core);
    return core.setup_error ? 1 : 0;
  }
  int argc = 0;
  const GUniquePtr<char*> argv(g_application_command_line_get_arguments(command_line, &argc));
  std::vector<std::string> args(argv.get(), argv.get() + argc);
  const char* cwd = g_application_command_line_get_cwd(command_line);
  const GUniquePtr<GVariant> platform_data(
      g_application_command_line_get_platform_data(command_line));
  second_launch(core, std::move(args), cwd ? cwd : "", detail::token_from(platform_data.get()));
  return 0;
}

void on_activate(GApplication*, gpointer data) { run_setup_once(*static_cast<AppCore*>(data)); }

// SIGTERM and SIGINT end the application as quitting does: the main loop
// returns, the windows close and with them the web views' processes.
gboolean on_quit_signal(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

// Handlers hold App clones, windows hold handlers: cut the cycle at the end.
void tear_down(AppCore& core) {
  while (!core.windows.empty()) {
    GtkWindow* window = core.windows.begin()->second.window;
    core.remove_window(core.windows.begin()->first);
    gtk_window_destroy(window);
  }
  // Let the destroyed windows' pending work run; bounded, as web views
  // may keep timers of their own.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  core.menu_handler = nullptr;
  core.color_scheme.reset();
  if (core.deep_link) core.deep_link->clear();
  core.single_instance.reset();
  core.setup = nullptr;
  core.menu.reset();
}

}  // namespace

StateRegistry& App::state_registry() const { return core_->state; }

std::optional<WebViewWindow> App::window(std::string_view label) const {
  const std::lock_guard lock(core_->labels_mutex);
  if (!core_->labels.contains(label)) return std::nullopt;
  return WebViewWindow(core_, std::string(label));
}

Result<std::optional<Menu>> App::set_menu(Menu menu) {
  assert_main_thread();
  if (!core_->gtk_app) return Error{"the application is not running"};
  detail::install_menu(*core_, menu);
  std::optional<Menu> previous = std::move(core_->menu);
  core_->menu = std::move(menu);
  return previous;
}

void App::on_menu_event(std::function<void(App&, const MenuEvent&)> handler) {
  assert_main_thread();
  core_->menu_handler = std::move(handler);
}

DeepLinkFacility& App::deep_link() const {
  if (!core_->deep_link) programming_error("the deep-link facility was not registered");
  return *core_->deep_link;
}

LinkOpenerFacility& App::link_opener() const {
  if (!core_->link_opener) programming_error("the link-opening facility was not registered");
  return *core_->link_opener;
}

const GeneratedContext& App::context() const { return core_->context; }

void App::post_to_main(std::function<void()> work) const {
  platform::post_to_main(std::move(work));
}

void App::quit() const {
  assert_main_thread();
  if (core_->gtk_app) g_application_quit(G_APPLICATION(core_->gtk_app.get()));
}

GtkApplication* App::gtk_application() const { return core_->gtk_app.get(); }

AppBuilder::AppBuilder() : core_(std::make_shared<AppCore>()) {}
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder& AppBuilder::operator=(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

StateRegistry& AppBuilder::state_registry() const { return core_->state; }

AppBuilder& AppBuilder::add_facility(FacilitySpec facility) {
  const FacilityKind kind = kind_of(facility);
  for (const FacilityKind present : core_->facility_order)
    if (present == kind) programming_error("a facility was registered twice");
  if (kind == FacilityKind::SingleInstance && !core_->facility_order.empty())
    programming_error("the single-instance facility must be registered first");
  core_->facility_order.push_back(kind);
  if (auto* single = std::get_if<SingleInstance>(&facility))
    core_->single_instance = std::move(*single);
  if (std::holds_alternative<DeepLink>(facility))
    core_->deep_link = std::make_unique<DeepLinkFacility>();
  if (auto* opener = std::get_if<LinkOpener>(&facility))
    core_->link_opener = std::make_unique<LinkOpenerFacility>(opener->with_page_script);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  core_->setup = std::move(step);
  return *this;
}

AppBuilder& AppBuilder::first_host(std::string host) {
  core_->first_host = std::move(host);
  return *this;
}

AppBuilder& AppBuilder::failure_heading(std::string words) {
  core_->failure_heading = std::move(words);
  return *this;
}

#if PLOTVANE_TEST_HOOKS
AppBuilder& AppBuilder::test_network(TestNetwork network) {
  core_->test_network = std::move(network);
  return *this;
}
#endif

std::vector<FacilityKind> AppBuilder::facility_order() const { return core_->facility_order; }

Status AppBuilder::run(GeneratedContext context, int argc, char** argv) && {
  const std::shared_ptr<AppCore> core = std::move(core_);
  core->context = std::move(context);
  const std::string& id = core->context.settings.identifier;
  if (!g_application_id_is_valid(id.c_str())) return Error{"not an application id: \"" + id + "\""};

  // Before GTK starts, which picks its renderer once, for the first surface;
  // and before any thread of ours or GLib's: setting a variable is not safe
  // while another thread may read the environment, and the session bus
  // below starts GDBus's worker.
  core->renderer = decide_renderer();
  apply_before_gtk(core->renderer);
  if (core->link_opener) core->link_opener->keep_from_launched(core->renderer);

  // The application never reads its arguments itself: they are only handed
  // over to a running instance.
  std::vector<std::string> args(argv, argv + std::max(argc, 0));
  if (args.empty()) args.emplace_back("plotvane");
  auto flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  std::unique_ptr<InstanceSocket> instance_socket;
  if (core->single_instance) {
    // Without a session bus GApplication would quietly run a second primary
    // instance: the user's own socket takes over uniqueness then.
    GErrorOut error;
    auto bus = adopt_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
      const GUniquePtr<char> cwd(g_get_current_dir());
      InstanceClaim claim = claim_instance(id, args, cwd.get());
      if (std::holds_alternative<HandedOver>(claim)) return success();
      if (auto* failed = std::get_if<Error>(&claim))
        return Error{std::string("no D-Bus session bus (") + error.message() + "), and " +
                     failed->description};
      instance_socket = std::move(std::get<std::unique_ptr<InstanceSocket>>(claim));
      flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    } else if (auto silent = bus_instance_silent(bus.get(), id)) {
      return Error{*silent};
    }
  } else {
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  }

  // The thread that runs the application owns the main context throughout,
  // which is what on_main_thread() checks.
  GMainContext* main_context = g_main_context_default();
  if (!g_main_context_acquire(main_context))
    return Error{"the main context belongs to another thread"};

  core->gtk_app = adopt_ref(detail::new_application(id.c_str(), flags));
  GApplication* application = G_APPLICATION(core->gtk_app.get());
  g_signal_connect(application, "startup", G_CALLBACK(on_startup), core.get());
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), core.get());
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), core.get());

  const guint quit_on_term = g_unix_signal_add(SIGTERM, on_quit_signal, application);
  const guint quit_on_int = g_unix_signal_add(SIGINT, on_quit_signal, application);

  if (instance_socket) {
    instance_socket->listen([weak = std::weak_ptr<AppCore>(core)](
                                std::vector<std::string> launch_args, std::string cwd) {
      if (auto alive = weak.lock())
        second_launch(*alive, std::move(launch_args), std::move(cwd), {});
    });
  }

  // "--" first: GApplication stops reading options there, so options of its
  // own (--gapplication-service) are arguments like any other, handed over
  // as they are.
  std::string end_of_options = "--";
  std::vector<char*> arg_pointers{args.front().data(), end_of_options.data()};
  arg_pointers.reserve(args.size() + 2);
  for (std::size_t i = 1; i < args.size(); ++i) arg_pointers.push_back(args[i].data());
  arg_pointers.push_back(nullptr);
  const int status = g_application_run(application, static_cast<int>(arg_pointers.size() - 1),
                                       arg_pointers.data());

  instance_socket.reset();
  tear_down(*core);
  g_source_remove(quit_on_term);
  g_source_remove(quit_on_int);
  g_signal_handlers_disconnect_by_data(application, core.get());
  core->gtk_app = nullptr;
  g_main_context_release(main_context);

  if (const auto& cause = core->sandbox_failure)
    return Error{sandbox_failure_description(*cause, false)};
  if (const auto& failed = core->setup_error)
    return Error{"the setup step failed: " + failed->description};
  if (status != 0) return Error{"the application ended with status " + std::to_string(status)};
  return success();
}

}  // namespace platform
