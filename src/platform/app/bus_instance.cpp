#include "platform/app/bus_instance.h"

#include "platform/glib/glib_ptr.h"

namespace platform {
namespace {

constexpr int AnswerTimeoutMs = 4000;

// GApplication's object path: the id with '.' as '/' and '-' as '_'.
std::string object_path(const std::string& application_id) {
  std::string path = "/" + application_id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

}  // namespace

std::optional<std::string> bus_instance_silent(GDBusConnection* bus,
                                               const std::string& application_id) {
  // The application's own properties are read on the instance's main loop
  // (GDBus answers a ping on its worker thread, stuck loop or not).
  GErrorOut error;
  const GUniquePtr<GVariant> reply(g_dbus_connection_call_sync(
      bus, application_id.c_str(), object_path(application_id).c_str(),
      "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", "org.gtk.Application"),
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, AnswerTimeoutMs, nullptr, error.out()));
  if (reply || !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return std::nullopt;  // it answered, or there is none (the name has no owner)
  return "the running instance has not answered on the session bus in 4 s: it is stopped or "
         "stuck (end it and start again)";
}

}  // namespace platform
