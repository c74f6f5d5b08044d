#include <gtest/gtest.h>

#include "app/registry.h"
#include "support/own_settings.h"

namespace zerlino {
namespace {

TEST(Registry, CallsBoundOperationWithDecodedArguments) {
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    auto result = callOperation(app, "Greet", nlohmann::json::array({"Anna"}));
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(*result, "Hello Anna, It's show time for PDF-Zerlino!");
}

TEST(Registry, RejectsUnknownOperationsAndBadArguments) {
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    struct Case {
        const char* op;
        nlohmann::json args;
        const char* error;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"NoSuchOperation", nlohmann::json::array(), "Unbekannte Operation: NoSuchOperation", ErrorKind::NotFound},
        {"Greet", nlohmann::json::array(), "Ungültige Argumente für Greet: erwartet 1 Argument(e)",
         ErrorKind::InvalidInput},
        {"Greet", nlohmann::json::array({1}), "Ungültige Argumente für Greet: ", ErrorKind::InvalidInput},
    };
    for (const auto& c : cases) {
        auto result = callOperation(app, c.op, c.args);
        ASSERT_FALSE(result) << c.op;
        EXPECT_EQ(result.error().text.rfind(c.error, 0), 0u) << result.error().text;
        EXPECT_EQ(result.error().kind, c.kind) << c.op;
    }
}

// A cut list or chunk list holding a number beyond the integers' range (a
// browser writes 2.8e23 as such) was cast to an integer, which is undefined.
TEST(Registry, NumbersBeyondIntegersInListsAreRefused) {
    testing::OwnSettings settings;
    App app(Platform{}, settings.source());
    using nlohmann::json;
    const std::pair<const char*, json> calls[] = {
        {"ExecuteVisualSplit", json::array({"/nirgends/scan.pdf", "/nirgends", json::array({1, 2.8e23})})},
        {"ExecuteSplit",
         json::array({"/nirgends/scan.pdf", "/nirgends", json::array({json{{"startPage", -1e300}, {"endPage", 2}}})})},
        {"ExecuteAdvancedVisualSplit",
         json::array({"/nirgends/scan.pdf", "/nirgends",
                      json::array({json{{"pages", json::array({json{{"pageNum", 5e9}}})}}}), false})},
        {"WindowSetSize", json::array({1e10, 600})},
    };
    for (const auto& [op, args] : calls) {
        auto result = callOperation(app, op, args);
        ASSERT_FALSE(result) << op;
        EXPECT_EQ(result.error().text,
                  std::string("Ungültige Argumente für ") + op + ": Zahl außerhalb des gültigen Bereichs");
    }
}

}  // namespace
}  // namespace zerlino
