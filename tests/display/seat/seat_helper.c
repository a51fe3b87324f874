// What a headless Wayland compositor lacks for tests of real input and
// focus, as a small client of its own:
//
//   seat_helper pointer          adds a pointer and a keyboard (US layout)
//                                to the seat and keeps them until ended
//                                (prints "ready" once there): windows get
//                                pointer events and the keyboard focus; the
//                                compositor's cursor commands move the
//                                pointer, other virtual keyboards type
//   seat_helper token [APP_ID]   prints an activation token the compositor
//                                issued, as a launcher hands one to what it
//                                starts (xdg-activation-v1)
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-client-protocol.h"
#include "virtual-pointer-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

struct globals {
  struct wl_seat* seat;
  struct zwlr_virtual_pointer_manager_v1* pointers;
  struct zwp_virtual_keyboard_manager_v1* keyboards;
  struct xdg_activation_v1* activation;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)version;
  struct globals* g = data;
  if (!strcmp(interface, wl_seat_interface.name) && !g->seat)
    g->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (!strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    g->pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (!strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
    g->keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  else if (!strcmp(interface, xdg_activation_v1_interface.name))
    g->activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

// A keyboard needs its keymap before the seat offers it: the default one
// of libxkbcommon, handed over in a sealed memory file.
static int add_keyboard(struct globals* g) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {0};
  struct xkb_keymap* keymap =
      context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
  int fd = text ? memfd_create("keymap", MFD_CLOEXEC) : -1;
  size_t size = text ? strlen(text) + 1 : 0;
  int ok = fd >= 0 && write(fd, text, size) == (ssize_t)size;
  if (ok) {
    struct zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g->keyboards, g->seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
  }
  if (fd >= 0) close(fd);
  free(text);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return ok;
}

static void on_token(void* data, struct xdg_activation_token_v1* token, const char* text) {
  (void)token;
  *(char**)data = strdup(text);
}

static const struct xdg_activation_token_v1_listener token_listener = {on_token};

int main(int argc, char** argv) {
  if (argc < 2 || (strcmp(argv[1], "pointer") && strcmp(argv[1], "token"))) {
    fprintf(stderr, "usage: seat_helper pointer | token [APP_ID]\n");
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "seat_helper: no Wayland display\n");
    return 1;
  }
  struct globals g = {0};
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &g);
  wl_display_roundtrip(display);

  if (!strcmp(argv[1], "pointer")) {
    if (!g.pointers || !g.keyboards || !g.seat) {
      fprintf(stderr, "seat_helper: the compositor offers no virtual pointer and keyboard\n");
      return 1;
    }
    zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
    if (!add_keyboard(&g)) {
      fprintf(stderr, "seat_helper: no keymap\n");
      return 1;
    }
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
  }

  if (!g.activation) {
    fprintf(stderr, "seat_helper: the compositor offers no xdg-activation\n");
    return 1;
  }
  char* text = NULL;
  struct xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(g.activation);
  xdg_activation_token_v1_add_listener(token, &token_listener, &text);
  if (argc > 2) xdg_activation_token_v1_set_app_id(token, argv[2]);
  xdg_activation_token_v1_commit(token);
  // The compositor answers with "done"; bounded by the connection's life.
  while (!text && wl_display_dispatch(display) != -1) {
  }
  if (!text) return 1;
  printf("%s\n", text);
  free(text);
  xdg_activation_token_v1_destroy(token);
  wl_display_disconnect(display);
  return 0;
}
