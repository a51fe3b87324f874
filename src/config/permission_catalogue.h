// The platform's catalogue of operations that a page grant could name.
#pragma once

#include "platform/types/grant_table.h"

namespace config {

platform::PermissionCatalogue make_permission_catalogue();

}  // namespace config
