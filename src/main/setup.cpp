/*
 * Sets up the running application: the deep-link listener first, then the menu, then the main
 * window with its page scripts and hooks. One Recovery is shared by the navigation hook and the
 * failure hooks, so that a command followed on the error page acts on what the failed load
 * recorded. A menu or window step that fails returns its error at once, leaving the steps before
 * it in place. The two text functions fill in the placeholders of scripts that the window is given
 * as it is built.
 */
#include "main/setup.h"

#include <glib/gi18n-lib.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "config/build_config.h"
#include "main/chart_url.h"
#include "main/failure_hooks.h"
#include "main/link_listener.h"
#include "main/menu_handler.h"
#include "main/navigation.h"
#include "main/page_scripts.h"
#include "main/platform_app_handle.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "signin/navigation_policy.h"

namespace app {

std::string shell_marker(std::string_view template_text) {
  constexpr std::string_view placeholder = "__PLATFORM__";
  std::string text(template_text);
  // Each search starts behind the word just inserted, so the inserted text is never searched again
  // and the loop ends whatever the word holds.
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + config::PlatformWord.size()))
    text.replace(at, placeholder.size(), config::PlatformWord);
  return text;
}

std::string back_to_chart_button(std::string_view template_text, std::string_view label) {
  static constexpr char hex[] = "0123456789abcdef";
  // U+2028 and U+2029 end a line inside a string literal for older engines.
  static constexpr struct {
    std::string_view utf8, escape;
  } separators[] = {{"\xe2\x80\xa8", "\\u2028"}, {"\xe2\x80\xa9", "\\u2029"}};
  std::string literal;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // Unsigned, because plain char may be signed: a UTF-8 byte such as 0xe2 would then be negative
    // and pass for a control character below 0x20.
    const auto c = static_cast<unsigned char>(label[i]);
    const auto* separator = std::ranges::find_if(
        separators, [&](const auto& s) { return label.substr(i).starts_with(s.utf8); });
    if (separator != std::end(separators)) {
      literal += separator->escape;
      // A separator is three bytes long: this skips two of them and the loop's own step the third.
      i += separator->utf8.size() - 1;
    } else if (c == '\\' || c == '\'') {
      literal += {'\\', static_cast<char>(c)};
    } else if (c < 0x20 || c == '<') {  // "<" keeps "</script>" and "<!--" out of any page
      // Always two hex digits, so a digit that follows in the label is not read as part of the
      // escape: a newline becomes \x0a and "<" becomes \x3c.
      literal += {'\\', 'x', hex[c >> 4], hex[c & 15]};
    } else {
      literal += static_cast<char>(c);
    }
  }
  std::string text(template_text);
  constexpr std::string_view placeholder = "__BACK_TO_CHART__";
  // Only the first placeholder is filled in, and a template without one comes back unchanged.
  if (auto at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), literal);
  return text;
}

platform::Status setup(platform::App& app) {
  platform::App listener_app = app;
  app.deep_link().listen(link_listener(std::move(listener_app)));
  platform::App commit_app = app;
  std::string marker = shell_marker(ShellMarkerTemplate);

  auto back_to_chart = platform::MenuItem::create(std::string(BackToChartId), _("Back to Chart"),
                                                  true, "CmdOrCtrl+Shift+H");
  if (!back_to_chart) return back_to_chart.error();
  auto menu = platform::Menu::make_default(app);
  if (!menu) return menu.error();
  /* Translators: the menu of the window's places, holding "Back to Chart";
     the underscore marks the letter that opens it with Alt. */
  auto go = platform::Submenu::create(_("_Go"), true, {back_to_chart.value()});
  if (!go) return go.error();
  // The submenu has to go in before set_menu, since the menu is moved away there.
  if (auto appended = menu.value().append(go.value()); !appended) return appended.error();
  if (auto installed = app.set_menu(std::move(menu.value())); !installed) return installed.error();
  app.on_menu_event(on_menu_event);

  const url::Url chart = chart_url();
#if PLOTVANE_TEST_HOOKS
  // Bound by reference, because the recovery keeps a pointer to the times and outlives this
  // function; a local copy would leave that pointer dangling.
  const RecoveryTimes& times = app.state<RecoveryTimes>();
#else
  const RecoveryTimes& times = ReleaseTimes;
#endif
  auto recovery = std::make_shared<Recovery>(chart, times);
  platform::FailureHooks failures = failure_hooks(app, recovery);
  // Added before `failures` is moved into the builder below; failure_hooks does not set this one
  // itself.
  failures.cannot_show = own_links_hook(app);
  auto window =
      platform::WebViewWindowBuilder(app, std::string(MainLabel), std::string(chart.href()))
          .title(std::string(config::ProductName))
          .inner_size(MainInnerWidth, MainInnerHeight)
          .min_inner_size(MainMinWidth, MainMinHeight)
          .page_script(std::string(DisplayModeOverride))
          .page_script(back_to_chart_button(BackToChartButton,
                                            /* Translators: the button on the service's pages that
                                               leads back to the chart; the arrow points back, so →
                                               in a right-to-left language. */
                                            _("← Back to chart")))
          .page_script(std::move(marker))
          .on_navigation(navigation_hook(app, recovery))
          .on_failures(std::move(failures))
          .on_main_frame_commit(commit_hook(std::move(commit_app)))
          .downloads_from(std::string(config::ServiceHost))
          .notifications_from(signin::service_origins())
          .sound_from(signin::service_origins())
          .build();
  // The result is only tested here: the hooks find the window later by its label.
  if (!window) return window.error();
  return platform::success();
}

}  // namespace app
