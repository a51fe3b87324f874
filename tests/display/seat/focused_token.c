// A compositor may refuse to focus a window for a token that no focused
// surface asked for (sway 1.10 only marks the window urgent then), and a
// launcher asks from its own window, on the input event that started the
// launch. So the helper does the same: a window of its own, the serial of
// the keyboard focus it was given, and that surface.
#define _GNU_SOURCE
#include "focused_token.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// Each step waits at most this long for the compositor.
enum { StepTimeoutMs = 20000, Side = 64 };

// State shared by the listeners in this file: focused_token keeps one zeroed instance on its stack
// and passes its address as their data. A null pointer or a zero flag means the matching event has
// not come yet.
struct launcher {
  struct wl_compositor* compositor;
  struct wl_shm* shm;
  struct wl_seat* seat;
  struct xdg_wm_base* shell;
  struct xdg_activation_v1* activation;
  struct wl_keyboard* keyboard;
  struct wl_surface* surface;
  struct wl_buffer* buffer;
  // Set once the first configure has been answered with a buffer, and not cleared again.
  int configured;
  // Follows enter and leave for this window's surface, so it can fall back to 0.
  int focused;
  // Serial of the latest enter on this surface. A leave does not clear it.
  uint32_t focus_serial;
  // Heap copy made by on_token; focused_token hands it to its caller.
  char* token;
};

// Binds the first global announced for each interface and ignores further ones, so with two seats
// the first is used. Binding at version 1 keeps events of later versions away, such as the seat's
// name or the keyboard's repeat info, which is why those listener slots may stay null.
static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)version;
  struct launcher* l = data;
  if (strcmp(interface, wl_compositor_interface.name) == 0 && !l->compositor)
    l->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  else if (strcmp(interface, wl_shm_interface.name) == 0 && !l->shm)
    l->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, wl_seat_interface.name) == 0 && !l->seat)
    l->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0 && !l->shell)
    l->shell = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  else if (strcmp(interface, xdg_activation_v1_interface.name) == 0 && !l->activation)
    l->activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_ping(void* data, struct xdg_wm_base* shell, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(shell, serial);
}

static const struct xdg_wm_base_listener shell_listener = {.ping = on_ping};

// xdg-shell forbids attaching a buffer before the first configure is acknowledged, so the picture
// goes in here and not in focused_token. Later configures are only acknowledged and committed.
static void on_surface_configure(void* data, struct xdg_surface* xdg_surface, uint32_t serial) {
  struct launcher* l = data;
  xdg_surface_ack_configure(xdg_surface, serial);
  if (!l->configured) {
    wl_surface_attach(l->surface, l->buffer, 0, 0);
    wl_surface_damage(l->surface, 0, 0, Side, Side);
  }
  wl_surface_commit(l->surface);
  l->configured = 1;
}

static const struct xdg_surface_listener surface_listener = {.configure = on_surface_configure};

// The proposed size is ignored, since the window keeps its 64 by 64 buffer. The xdg_surface
// configure that closes the sequence is the one that gets an answer.
static void on_toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width,
                                  int32_t height, struct wl_array* states) {
  (void)data, (void)toplevel, (void)width, (void)height, (void)states;
}

static void on_toplevel_close(void* data, struct xdg_toplevel* toplevel) {
  (void)data, (void)toplevel;
}

static const struct xdg_toplevel_listener toplevel_listener = {.configure = on_toplevel_configure,
                                                               .close = on_toplevel_close};

static void on_keymap(void* data, struct wl_keyboard* keyboard, uint32_t format, int32_t fd,
                      uint32_t size) {
  (void)data, (void)keyboard, (void)format, (void)size;
  // The descriptor belongs to this client once received. It is closed unread because no key is
  // decoded here.
  close(fd);
}

static void on_enter(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                     struct wl_surface* surface, struct wl_array* keys) {
  (void)keyboard, (void)keys;
  struct launcher* l = data;
  // The connection comes from the caller and may have other surfaces, whose focus must not count
  // for this window.
  if (surface != l->surface) return;
  l->focused = 1;
  l->focus_serial = serial;
}

static void on_leave(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                     struct wl_surface* surface) {
  (void)keyboard, (void)serial;
  struct launcher* l = data;
  if (surface == l->surface) l->focused = 0;
}

static void on_key(void* data, struct wl_keyboard* keyboard, uint32_t serial, uint32_t time,
                   uint32_t key, uint32_t state) {
  (void)data, (void)keyboard, (void)serial, (void)time, (void)key, (void)state;
}

static void on_modifiers(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                         uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  (void)data, (void)keyboard, (void)serial, (void)depressed, (void)latched, (void)locked,
      (void)group;
}

static const struct wl_keyboard_listener keyboard_listener = {.keymap = on_keymap,
                                                              .enter = on_enter,
                                                              .leave = on_leave,
                                                              .key = on_key,
                                                              .modifiers = on_modifiers};

// A keyboard may be requested only after the seat has announced one, and that can happen later,
// while dispatch_until runs. The event can repeat, so the check on l->keyboard keeps it to one
// object.
static void on_capabilities(void* data, struct wl_seat* seat, uint32_t capabilities) {
  struct launcher* l = data;
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !l->keyboard) {
    l->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(l->keyboard, &keyboard_listener, l);
  }
}

static const struct wl_seat_listener seat_listener = {.capabilities = on_capabilities};

static void on_token(void* data, struct xdg_activation_token_v1* token, const char* text) {
  (void)token;
  struct launcher* l = data;
  // The event's string is valid only during the callback, hence the copy.
  l->token = strdup(text);
}

static const struct xdg_activation_token_v1_listener token_listener = {on_token};

static int64_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return ((int64_t)t.tv_sec * 1000) + (t.tv_nsec / 1000000);
}

// Both must hold at the same check: a leave dispatched before it undoes an earlier enter.
static int window_ready(const struct launcher* l) { return l->configured && l->focused; }
static int token_ready(const struct launcher* l) { return l->token != NULL; }

// Dispatches the compositor's events until `ready`, the connection's end or
// the step's time is up; 1 when ready.
static int dispatch_until(struct wl_display* display, struct launcher* l,
                          int (*ready)(const struct launcher*)) {
  // Fixed once per call, so a stream of unrelated events or signals cannot stretch the wait. The
  // window and the token each get their own 20 seconds.
  const int64_t deadline = now_ms() + StepTimeoutMs;
  while (!ready(l)) {
    // Preparing a read fails while events are still queued, so they are dispatched until the queue
    // is empty.
    while (wl_display_prepare_read(display) != 0)
      if (wl_display_dispatch_pending(display) == -1) return 0;
    // The dispatch just above may have brought the awaited event. Polling now could sleep for
    // another one that never comes.
    if (ready(l)) {
      wl_display_cancel_read(display);
      break;
    }
    // Requests made in callbacks, such as the acknowledgement and commit, must leave before
    // sleeping, or the compositor has nothing to answer.
    wl_display_flush(display);
    int64_t left = deadline - now_ms();
    struct pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
    int n = left > 0 ? poll(&fd, 1, (int)left) : 0;
    // A prepared read has to end in a read or a cancel. An interrupted poll starts over with the
    // time that is left; a used-up deadline gives n = 0 and ends the wait.
    if (n <= 0) {
      wl_display_cancel_read(display);
      if (n < 0 && errno == EINTR) continue;
      return 0;
    }
    if (wl_display_read_events(display) == -1 || wl_display_dispatch_pending(display) == -1)
      return 0;
  }
  return 1;
}

// A plain grey square, so the compositor maps the window.
static struct wl_buffer* grey_square(struct wl_shm* shm) {
  // XRGB8888 takes 4 bytes a pixel: 64 * 4 = 256 bytes a row, and 256 * 64 = 16384 in all.
  const int stride = Side * 4;
  const int size = stride * Side;
  int fd = memfd_create("launcher", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) {
    if (fd >= 0) close(fd);
    return NULL;
  }
  void* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return NULL;
  }
  // Equal bytes give equal red, green and blue, so byte order does not matter.
  memset(pixels, 0x80, (size_t)size);
  munmap(pixels, (size_t)size);
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, Side, Side, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
  // request was made, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

char* focused_token(struct wl_display* display, const char* app_id) {
  struct launcher l = {0};
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &l);
  wl_display_roundtrip(display);
  if (!l.compositor || !l.shm || !l.seat || !l.shell || !l.activation) {
    fprintf(stderr, "seat_helper: the compositor lacks a window, a seat or xdg-activation\n");
    return NULL;
  }
  xdg_wm_base_add_listener(l.shell, &shell_listener, &l);
  // Listeners must be set before the next dispatch, because an event that finds none is dropped.
  wl_seat_add_listener(l.seat, &seat_listener, &l);
  l.buffer = grey_square(l.shm);
  if (!l.buffer) {
    fprintf(stderr, "seat_helper: no memory for the window\n");
    return NULL;
  }

  l.surface = wl_compositor_create_surface(l.compositor);
  struct xdg_surface* xdg_surface = xdg_wm_base_get_xdg_surface(l.shell, l.surface);
  xdg_surface_add_listener(xdg_surface, &surface_listener, &l);
  struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg_surface);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, &l);
  xdg_toplevel_set_title(toplevel, "launcher");
  // This first commit carries no buffer. It asks for the initial configure, which
  // on_surface_configure answers with the picture.
  wl_surface_commit(l.surface);

  struct xdg_activation_token_v1* token = NULL;
  if (!dispatch_until(display, &l, window_ready)) {
    fprintf(stderr, "seat_helper: the window never got the keyboard focus\n");
  } else {
    token = xdg_activation_v1_get_activation_token(l.activation);
    xdg_activation_token_v1_add_listener(token, &token_listener, &l);
    xdg_activation_token_v1_set_serial(token, l.focus_serial, l.seat);
    xdg_activation_token_v1_set_surface(token, l.surface);
    if (app_id) xdg_activation_token_v1_set_app_id(token, app_id);
    // The setters only describe the request and must precede this commit; the answer arrives in
    // on_token.
    xdg_activation_token_v1_commit(token);
    if (!dispatch_until(display, &l, token_ready))
      fprintf(stderr, "seat_helper: the compositor issued no token\n");
  }

  // The token outlives the window: it was issued while the window had the focus.
  if (token) xdg_activation_token_v1_destroy(token);
  // xdg-shell requires this order: the toplevel before its xdg_surface, and that before the
  // wl_surface.
  xdg_toplevel_destroy(toplevel);
  xdg_surface_destroy(xdg_surface);
  wl_surface_destroy(l.surface);
  wl_buffer_destroy(l.buffer);
  if (l.keyboard) wl_keyboard_destroy(l.keyboard);
  wl_seat_destroy(l.seat);
  xdg_activation_v1_destroy(l.activation);
  xdg_wm_base_destroy(l.shell);
  wl_shm_destroy(l.shm);
  wl_compositor_destroy(l.compositor);
  wl_registry_destroy(registry);
  // Makes sure the compositor has processed the destruction before the caller goes on.
  wl_display_roundtrip(display);
  return l.token;
}
