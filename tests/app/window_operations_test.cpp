/*
 * Checks that an App built with no platform at all refuses the file dialog with a fixed message,
 * while window calls still succeed and report a 0×0 size.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/registry.h"

namespace zerlino {
namespace {

using nlohmann::json;

TEST(WindowOperations, WithoutAWindowDialogsFailAndWindowCallsDoNothing) {
    App app;
    auto file = callOperation(app, "BrowseFile", json::array());
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().text, "Kein Dateidialog verfügbar: das Programm läuft ohne Fenster");
    auto size = callOperation(app, "WindowGetSize", json::array());
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, json::array({0, 0}));
    EXPECT_TRUE(callOperation(app, "WindowMaximise", json::array()));
}

}  // namespace
}  // namespace zerlino
