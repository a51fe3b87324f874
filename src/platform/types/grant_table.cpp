/*
 * Decides whether a table of grants lets a call through, and words the refusal.
 */
#include "platform/types/grant_table.h"

#include <algorithm>

namespace platform {
namespace {

bool names(const std::vector<std::string>& list, std::string_view value) {
  // Compares whole strings, case included, with no wildcards.
  return std::ranges::find(list, value) != list.end();
}

bool covers(const PageGrant& grant, std::string_view operation, const CallOrigin& who) {
  // One grant must match on all four points; an operation from one entry and an origin from
  // another do not add up.
  return grant.operation == operation && names(grant.windows, who.window_label) &&
         names(grant.webviews, who.webview_label) && names(grant.origins, who.origin);
}

}  // namespace

bool PageGrantTable::permits(std::string_view operation, const CallOrigin& who) const {
  auto matches = [&](const PageGrant& g) { return covers(g, operation, who); };
  // Denials are looked at first, so the order of entries never matters. With both lists empty the
  // answer is false.
  if (std::ranges::any_of(denied, matches)) return false;
  return std::ranges::any_of(allowed, matches);
}

std::string refusal_message(std::string_view operation) {
  std::string text = "Command ";
  text += operation;
  text += " not allowed by ACL";
  return text;
}

}  // namespace platform
