#pragma once
// An App without a window whose settings files live in a fresh folder of the test: the base of the App tests.
#include "app/app.h"
#include "app/clouds/list.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelt::test {

struct AppFixture : ::testing::Test {
    TempDir dir;
    std::unique_ptr<App> app;
    CloudList* list = nullptr;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir.path());
        app = std::make_unique<App>();
        list = &app->cloudList;
    }
    void TearDown() override
    {
        app.reset();
        platform::overrideSettingsDir({});
    }
};

}  // namespace zelt::test
