#include "main/startup.h"

#include <glib/gi18n-lib.h>  // N_

#include <cstdio>
#include <cstdlib>

#include "base/fatal.h"
#include "base/guarded.h"
#include "base/named_thread.h"
#include "config/build_config.h"
#include "main/catalogue.h"
#include "main/second_launch.h"
#include "main/setup.h"
#include "signin/shell.h"
#if PLOTVANE_TEST_HOOKS
#include "main/recovery.h"
#include "main/stand_in_network.h"
#endif

namespace app {
namespace {

// The message of every failed start, as standard error has it; a window
// that shows one says it in the user's language.
const char* const FailedToStart = N_("Plotvane failed to start");

}  // namespace

platform::AppBuilder assemble() {
  bind_catalogue();
  platform::AppBuilder builder;
  builder.add_facility(platform::SingleInstance{on_second_launch})
      .add_facility(platform::DeepLink{})
      .add_facility(platform::LinkOpener{}.page_script(false))
      .manage<base::Guarded<signin::Shell>>()
      .first_host(std::string(config::ServiceHost))
      .failure_heading(FailedToStart)
      .setup(setup);
#if PLOTVANE_TEST_HOOKS
  builder.test_network(stand_in_network());
  // Tests tune the recovery's waits. By default the error page does not try
  // again by itself, so that nothing races a test's own clicks on it.
  RecoveryTimes times;
  times.retries_by_itself = false;
  builder.manage<RecoveryTimes>(times);
#endif
  return builder;
}

platform::GeneratedContext context_from_worker(std::function<platform::GeneratedContext()> make) {
  // What comes back is one of three: the context, a failure to start the thread, or what the
  // worker threw.
  auto joined = base::run_named_thread<platform::GeneratedContext>(ContextWorkerName,
                                                                   ContextWorkerStack, make);
  if (auto* failed = std::get_if<base::ThreadStartError>(&joined))
    base::fatal("unable to create thread with 8MiB stack", failed->description);
  if (auto* panic = std::get_if<base::ThreadPanicked>(&joined))
    base::fatal("generated context panicked during creation", panic->what);
  return std::move(std::get<platform::GeneratedContext>(joined));
}

int start_up(std::function<platform::GeneratedContext()> make_context, int argc, char** argv) {
  platform::AppBuilder builder = assemble();
  platform::GeneratedContext context = context_from_worker(std::move(make_context));
  const platform::Status status = std::move(builder).run(std::move(context), argc, argv);
  if (!status) base::fatal(FailedToStart, status.error().description);
  return 0;
}

}  // namespace app
