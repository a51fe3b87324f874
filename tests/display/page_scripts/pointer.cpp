/*
 * Turns an element id or a key name into real input for the web view. A click asks the page for
 * the element's middle and passes that point to click_widget; a key press focuses the window, then
 * the view inside it, and only then sends the key.
 */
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
  // A missing element gives null and an unreadable reply a discarded value; neither is an array.
  if (!middle.is_array())
    return testing::AssertionFailure() << "no element #" << element_id << " to click";
  return click_widget(GTK_WIDGET(page.view()), middle[0].get<double>(), middle[1].get<double>());
}

testing::AssertionResult press_key(PageDriver& page, const std::string& key) {
  GtkWidget* view = GTK_WIDGET(page.view());
  if (!focus_for_keys(GTK_WINDOW(gtk_widget_get_native(view))))
    return testing::AssertionFailure() << "the window did not take the keyboard focus";
  gtk_widget_grab_focus(view);
  if (!press_keys({key})) return testing::AssertionFailure() << "the desktop did not press " << key;
  return testing::AssertionSuccess();
}

}  // namespace display_test
