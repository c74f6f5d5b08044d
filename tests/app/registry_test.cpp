#include <gtest/gtest.h>

#include "app/registry.h"

namespace zerlino {
namespace {

TEST(Registry, CallsBoundOperationWithDecodedArguments) {
    App app;
    auto result = callOperation(app, "Greet", nlohmann::json::array({"Anna"}));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, "Hello Anna, It's show time for PDF-Zerlino!");
}

TEST(Registry, RejectsUnknownOperationsAndBadArguments) {
    App app;
    struct Case {
        const char* op;
        nlohmann::json args;
        const char* error;
    };
    const Case cases[] = {
        {"NoSuchOperation", nlohmann::json::array(), "Unbekannte Operation: NoSuchOperation"},
        {"Greet", nlohmann::json::array(), "Ungültige Argumente für Greet: erwartet 1 Argument(e)"},
        {"Greet", nlohmann::json::array({1}), "Ungültige Argumente für Greet: "},
    };
    for (const auto& c : cases) {
        auto result = callOperation(app, c.op, c.args);
        ASSERT_FALSE(result) << c.op;
        EXPECT_EQ(result.error().text.rfind(c.error, 0), 0u) << result.error().text;
    }
}

}  // namespace
}  // namespace zerlino
