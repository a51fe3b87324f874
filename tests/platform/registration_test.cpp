// Mistakes in assembling an application are programming errors: they stop
// the process at once rather than leave it half-built.
#include <gtest/gtest.h>

#include "platform/app/app.h"

namespace {

TEST(RegistrationDeathTest, StateOfATypeNeverManagedAborts) {
  platform::StateRegistry registry;
  registry.emplace<int>(7);
  EXPECT_EQ(registry.get<int>(), 7);
  EXPECT_DEATH(registry.get<long>(), "never managed");
  EXPECT_DEATH(registry.emplace<int>(8), "already managed");
}

TEST(RegistrationDeathTest, SingleInstanceComesFirstAndNoFacilityTwice) {
  EXPECT_DEATH(platform::AppBuilder()
                   .add_facility(platform::DeepLink{})
                   .add_facility(platform::SingleInstance{}),
               "must be registered first");
  EXPECT_DEATH(platform::AppBuilder()
                   .add_facility(platform::LinkOpener{})
                   .add_facility(platform::LinkOpener{}),
               "registered twice");
}

}  // namespace
