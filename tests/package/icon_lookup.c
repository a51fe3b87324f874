// Prints the file that GTK's icon theme machinery picks for an icon name
// at a size in the hicolor theme, searching the system's XDG data folders,
// and the pixel size of that file's image; exits with 1 when the theme has
// no such icon or the file is no image.
//   icon_lookup NAME SIZE      prints PATH WIDTHxHEIGHT
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: icon_lookup NAME SIZE\n");
    return 2;
  }
  g_autoptr(GtkIconTheme) theme = gtk_icon_theme_new();
  gtk_icon_theme_set_theme_name(theme, "hicolor");
  if (!gtk_icon_theme_has_icon(theme, argv[1])) return 1;
  g_autoptr(GtkIconPaintable) icon = gtk_icon_theme_lookup_icon(
      theme, argv[1], NULL, atoi(argv[2]), 1, GTK_TEXT_DIR_NONE, (GtkIconLookupFlags)0);
  g_autoptr(GFile) file = gtk_icon_paintable_get_file(icon);
  if (file == NULL) return 1;
  g_autofree char* path = g_file_get_path(file);
  if (path == NULL) return 1;
  int width = 0;
  int height = 0;
  if (gdk_pixbuf_get_file_info(path, &width, &height) == NULL) {
    printf("%s\n", path);
    return 1;
  }
  printf("%s %dx%d\n", path, width, height);
  return 0;
}
