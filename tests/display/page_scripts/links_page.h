// The stand-in's page of links (tests/standin/pages.py), as the tests of
// new windows and of other programs' schemes show it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "addresses.h"
#include "page_driver.h"

namespace display_test {

// The page of links to `to`, loaded; with `only`, in a frame of another
// site inside a service page, filled by that one link, and drawn.
inline testing::AssertionResult show_links(ShellSession& s, const std::string& to,
                                           const std::string& only = "") {
  if (only.empty()) return s.page.load(service("/links?to=" + escaped(to)));
  const long since = s.stand_in.last_seq();
  const std::string frame = evil("/links?only=" + only + "&to=" + escaped(to));
  if (auto loaded = s.page.load(service("/frame?src=" + escaped(frame))); !loaded) return loaded;
  if (!s.stand_in.wait_for(
          since,
          {{"kind", "report"}, {"event", "frame"}, {"host", "evil.example"}, {"top", false}}))
    return testing::AssertionFailure() << "the frame was never drawn";
  return testing::AssertionSuccess();
}

}  // namespace display_test
