// The navigation hook of the main web view and the loads it hands off.
#pragma once

#include "signin/app_handle.h"
#include "url/url.h"

namespace signin {

// Decides a navigation of the main web view under the Shell lock, then
// carries the decision out with the lock released. True: let it load.
// Never throws: anything unexpected refuses the navigation (and, if it
// escaped while the lock was held, poisons the Shell for good).
bool handle_navigation(const AppHandlePtr& app, const url::Url& address);

// A page asked for a new window: carries out decide_new_window with no
// lock held. Never throws.
void handle_new_window(const AppHandlePtr& app, const url::Url& address, bool by_user);

// The main web view committed a load of `address`: notes it under the Shell
// lock. Never throws; a poisoned Shell is left alone.
void handle_main_frame_commit(const AppHandlePtr& app, const url::Url& address);

// Loads the address in the main web view from a new thread, so that
// the load reaches the web view only after the current decision was answered.
// Stops the process if no thread can be started.
void show_in_main_later(const AppHandlePtr& app, const url::Url& address);

}  // namespace signin
