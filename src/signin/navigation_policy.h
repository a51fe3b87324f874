#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "signin/nav_decision.h"
#include "signin/shell.h"
#include "url/url.h"

namespace signin {

// Decides one navigation over the locked Shell, of any frame. May change the
// Shell (start a sign-in, consume the expected finish address) but does
// nothing visible: the caller carries the decision out after unlocking.
NavDecision decide_navigation(Shell& shell, const url::Url& address);

// The main frame committed a load of `address`: the waiting page's commands
// are accepted exactly while it shows the waiting page. A decided load may
// be a sub-frame's or may never commit, so only commits move the flag.
void note_main_frame_commit(Shell& shell, const url::Url& address);

// The origins of the service's own pages: https on its host and the host's
// "www." form, the pages that are told they run inside the shell.
std::vector<std::string> service_origins();

// The service's own hosts: exactly its host and the host's "www." form.
bool is_service_host(std::string_view host);

// A page of the service's own origins (service_origins()).
bool is_service_page(const url::Url& address);

// The service's host or one of its subdomains (base::host_on_domain).
bool is_on_service_domain(std::string_view host);

// A path that browsers and servers may read as the sign-in's finish page.
bool is_finish_path(std::string_view path);

}  // namespace signin
