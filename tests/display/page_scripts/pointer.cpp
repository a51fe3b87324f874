#include "pointer.h"

#include <gtk/gtk.h>

#include "shell_fixture.h"

namespace display_test {

testing::AssertionResult click_element(PageDriver& page, const std::string& element_id) {
  Json middle = Json::parse(
      page.json("(() => { const e = document.getElementById(" + Json(element_id).dump() +
                "); if (!e) return null; const r = e.getBoundingClientRect();"
                " return [r.left + r.width / 2, r.top + r.height / 2]; })()"),
      nullptr, false);
  if (!middle.is_array())
    return testing::AssertionFailure() << "no element #" << element_id << " to click";
  return click_widget(GTK_WIDGET(page.view()), middle[0].get<double>(), middle[1].get<double>());
}

testing::AssertionResult press_key(PageDriver& page, const std::string& key) {
  gtk_widget_grab_focus(GTK_WIDGET(page.view()));
  const char* argv[] = {"xdotool", "key", key.c_str(), nullptr};
  int status = -1;
  platform::GErrorOut error;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, nullptr, nullptr, &status, error.out()) ||
      !g_spawn_check_wait_status(status, nullptr))
    return testing::AssertionFailure()
           << "xdotool did not press " << key << ": " << error.message();
  return testing::AssertionSuccess();
}

}  // namespace display_test
