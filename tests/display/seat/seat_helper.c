// What a headless Wayland compositor lacks for tests of real input and
// focus, as a small client of its own:
//
//   seat_helper pointer          adds a pointer and a keyboard (US layout)
//                                to the seat and keeps them until ended
//                                (prints "ready" once there): windows get
//                                pointer events and the keyboard focus; the
//                                compositor's cursor commands move the
//                                pointer, other virtual keyboards type
//   seat_helper key CHORD...     presses keys: "ctrl+shift+h", "End", "Tab"
//   seat_helper type TEXT        types text (what the US layout has)
//   seat_helper wheel up|down [MODIFIER...]
//                                turns a wheel one notch where the cursor
//                                is, the modifiers (ctrl, shift, alt) held
//   seat_helper token [APP_ID]   prints an activation token the compositor
//                                issued to a window of the helper's own with
//                                the keyboard focus, as a launcher hands one
//                                to what it starts (focused_token.h)
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "focused_token.h"
#include "virtual-keyboard-client-protocol.h"
#include "virtual-pointer-client-protocol.h"

struct globals {
  struct wl_seat* seat;
  struct zwlr_virtual_pointer_manager_v1* pointers;
  struct zwp_virtual_keyboard_manager_v1* keyboards;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)version;
  struct globals* g = data;
  if (strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
    g->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    g->pointers = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    g->keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

// A keyboard needs its keymap before the seat offers it: the default one
// of libxkbcommon, handed over in a sealed memory file. Every keyboard of
// the helper has this same keymap, so a client that switches keymaps a
// moment late still reads the keys right.
static struct xkb_keymap* default_keymap(void) {
  struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  struct xkb_rule_names names = {0};
  struct xkb_keymap* keymap =
      context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
  xkb_context_unref(context);
  return keymap;
}

static struct zwp_virtual_keyboard_v1* add_keyboard(struct globals* g, struct xkb_keymap* keymap) {
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  int fd = text ? memfd_create("keymap", MFD_CLOEXEC) : -1;
  size_t size = text ? strlen(text) + 1 : 0;
  struct zwp_virtual_keyboard_v1* keyboard = NULL;
  if (fd >= 0 && write(fd, text, size) == (ssize_t)size) {
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g->keyboards, g->seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
  }
  if (fd >= 0) close(fd);
  free(text);
  return keyboard;
}

// The key (evdev code) and shift level that give `keysym`, or 0.
static xkb_keycode_t key_for(struct xkb_keymap* keymap, xkb_keysym_t keysym, int* shifted) {
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
       ++code) {
    for (int level = 0; level < 2; ++level) {
      const xkb_keysym_t* syms = NULL;
      int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, (xkb_level_index_t)level, &syms);
      for (int i = 0; i < n; ++i)
        if (syms[i] == keysym) {
          *shifted = level == 1;
          return code;
        }
    }
  }
  return 0;
}

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)((t.tv_sec * 1000) + (t.tv_nsec / 1000000));
}

// Presses and releases `keysym` with the modifiers `mods` held.
static int press(struct zwp_virtual_keyboard_v1* keyboard, struct xkb_keymap* keymap,
                 xkb_keysym_t keysym, uint32_t mods) {
  int shifted = 0;
  xkb_keycode_t code = key_for(keymap, keysym, &shifted);
  if (!code) return 0;
  if (shifted) mods |= 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
  zwp_virtual_keyboard_v1_modifiers(keyboard, mods, 0, 0, 0);
  zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code - 8, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code - 8, WL_KEYBOARD_KEY_STATE_RELEASED);
  zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
  return 1;
}

// The mask of the modifier named by the first `length` characters of
// `name` ("ctrl", "shift"), or 0.
static uint32_t modifier_mask(struct xkb_keymap* keymap, const char* name, size_t length) {
  static const struct {
    const char* name;
    const char* mod;
  } modifiers[] = {{"ctrl", XKB_MOD_NAME_CTRL},
                   {"control", XKB_MOD_NAME_CTRL},
                   {"shift", XKB_MOD_NAME_SHIFT},
                   {"alt", XKB_MOD_NAME_ALT},
                   {"super", XKB_MOD_NAME_LOGO}};
  for (size_t i = 0; i < sizeof modifiers / sizeof modifiers[0]; ++i)
    if (strlen(modifiers[i].name) == length && strncasecmp(name, modifiers[i].name, length) == 0)
      return 1u << xkb_keymap_mod_get_index(keymap, modifiers[i].mod);
  return 0;
}

// "ctrl+shift+h", "End": modifiers, then one key name.
static int press_chord(struct zwp_virtual_keyboard_v1* keyboard, struct xkb_keymap* keymap,
                       const char* chord) {
  uint32_t mods = 0;
  const char* part = chord;
  for (const char* plus; (plus = strchr(part, '+')) && plus[1]; part = plus + 1) {
    const uint32_t mask = modifier_mask(keymap, part, (size_t)(plus - part));
    if (!mask) return 0;
    mods |= mask;
  }
  xkb_keysym_t keysym = xkb_keysym_from_name(part, XKB_KEYSYM_NO_FLAGS);
  return keysym != XKB_KEY_NoSymbol && press(keyboard, keymap, keysym, mods);
}

// One notch of a wheel at the cursor, from a pointer of its own, while a
// keyboard of its own holds the modifiers: the compositor hands the
// keyboard's modifiers to the window under the cursor with the notch.
static int wheel(struct wl_display* display, struct globals* g, int argc, char** argv) {
  if (argc < 1 || (strcmp(argv[0], "up") != 0 && strcmp(argv[0], "down") != 0)) {
    fprintf(stderr, "seat_helper: wheel up or down\n");
    return 2;
  }
  struct xkb_keymap* keymap = default_keymap();
  struct zwp_virtual_keyboard_v1* keyboard =
      keymap && g->keyboards && g->seat ? add_keyboard(g, keymap) : NULL;
  if (!keyboard || !g->pointers) {
    fprintf(stderr, "seat_helper: no virtual keyboard and pointer\n");
    return 1;
  }
  uint32_t mods = 0;
  for (int i = 1; i < argc; ++i) {
    const uint32_t mask = modifier_mask(keymap, argv[i], strlen(argv[i]));
    if (!mask) {
      fprintf(stderr, "seat_helper: no modifier %s\n", argv[i]);
      return 1;
    }
    mods |= mask;
  }
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g->pointers, g->seat);
  const int steps = strcmp(argv[0], "up") == 0 ? -1 : 1;
  zwp_virtual_keyboard_v1_modifiers(keyboard, mods, 0, 0, 0);
  zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
  zwlr_virtual_pointer_v1_axis_discrete(pointer, now_ms(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                        wl_fixed_from_int(15 * steps), steps);
  zwlr_virtual_pointer_v1_frame(pointer);
  zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
  wl_display_roundtrip(display);
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  xkb_keymap_unref(keymap);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2 || (strcmp(argv[1], "pointer") != 0 && strcmp(argv[1], "token") != 0 &&
                   strcmp(argv[1], "key") != 0 && strcmp(argv[1], "type") != 0 &&
                   strcmp(argv[1], "wheel") != 0)) {
    fprintf(stderr,
            "usage: seat_helper pointer | key CHORD... | type TEXT | wheel up|down [MODIFIER...]"
            " | token [APP_ID]\n");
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

  if (strcmp(argv[1], "pointer") == 0) {
    if (!g.pointers || !g.keyboards || !g.seat) {
      fprintf(stderr, "seat_helper: the compositor offers no virtual pointer and keyboard\n");
      return 1;
    }
    zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
    struct xkb_keymap* keymap = default_keymap();
    if (!keymap || !add_keyboard(&g, keymap)) {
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

  if (strcmp(argv[1], "key") == 0 || strcmp(argv[1], "type") == 0) {
    struct xkb_keymap* keymap = default_keymap();
    struct zwp_virtual_keyboard_v1* keyboard =
        keymap && g.keyboards && g.seat ? add_keyboard(&g, keymap) : NULL;
    if (!keyboard) {
      fprintf(stderr, "seat_helper: no virtual keyboard\n");
      return 1;
    }
    int ok = 1;
    if (strcmp(argv[1], "key") == 0) {
      for (int i = 2; ok && i < argc; ++i) ok = press_chord(keyboard, keymap, argv[i]);
    } else if (argc > 2) {
      for (const char* c = argv[2]; ok && *c; ++c)
        ok = press(keyboard, keymap, xkb_utf32_to_keysym((unsigned char)*c), 0);
    }
    // Everything sent has reached the compositor before the keyboard goes.
    wl_display_roundtrip(display);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    xkb_keymap_unref(keymap);
    if (!ok) fprintf(stderr, "seat_helper: a key the keymap does not have\n");
    return ok ? 0 : 1;
  }

  if (strcmp(argv[1], "wheel") == 0) return wheel(display, &g, argc - 2, argv + 2);

  char* text = focused_token(display, argc > 2 ? argv[2] : NULL);
  wl_display_disconnect(display);
  if (!text) return 1;
  printf("%s\n", text);
  free(text);
  return 0;
}
