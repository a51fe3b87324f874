/*
 * Turns an element id, a menu label or a key name into real input on the web view, using the
 * desktop helpers of the shell fixture. An element's place is asked of the page, while the context
 * menu is found in the GTK widget tree. Opening that menu is itself a click with button 3. Each
 * function stops at the first stage that fails and reports it.
 */
#include "pointer.h"

#include <gtk/gtk.h>

#include "shell_fixture.h"

namespace display_test {

testing::AssertionResult click_element(PageDriver& page, const std::string& element_id,
                                       int button) {
  // The rectangle is relative to the viewport: left 16 and width 100 give x = 66. Nothing scrolls,
  // so the element must already be in view.
  Json middle = Json::parse(
      page.json("(() => { const e = document.getElementById(" + Json(element_id).dump() +
                "); if (!e) return null; const r = e.getBoundingClientRect();"
                " return [r.left + r.width / 2, r.top + r.height / 2]; })()"),
      nullptr, false);
  if (!middle.is_array())
    return testing::AssertionFailure() << "no element #" << element_id << " to click";
  return click_widget(GTK_WIDGET(page.view()), middle[0].get<double>(), middle[1].get<double>(),
                      button);
}

namespace {

// The mapped label with that text under `root`, in a shown popover when
// `in_popover` (the engine's menus are popovers of the web view).
GtkWidget* shown_label(GtkWidget* root, const std::string& text, bool in_popover) {
  // An unmapped widget ends the search of its whole branch.
  if (!gtk_widget_get_mapped(root)) return nullptr;
  in_popover = in_popover || GTK_IS_POPOVER(root);
  if (in_popover && GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) return root;
  for (GtkWidget* child = gtk_widget_get_first_child(root); child;
       child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = shown_label(child, text, in_popover)) return found;
  return nullptr;
}

}  // namespace

testing::AssertionResult choose_from_context_menu(PageDriver& page, const std::string& element_id,
                                                  const std::string& item) {
  if (auto clicked = click_element(page, element_id, 3); !clicked) return clicked;
  GtkWidget* view = GTK_WIDGET(page.view());
  GtkWidget* label = nullptr;
  // Looked up afresh on each try; a label without a width has no middle to click yet.
  if (!wait_until([&] {
        label = shown_label(view, item, false);
        return label && gtk_widget_get_width(label) > 0;
      }))
    return testing::AssertionFailure() << "no context menu with \"" << item << "\" came up";
  // A popup's input goes elsewhere until the desktop shows it, which
  // the click waits for.
  return click_middle(label);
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
