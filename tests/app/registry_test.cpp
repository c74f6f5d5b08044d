#include <gtest/gtest.h>

#include "app/contract.h"
#include "app/registry.h"
#include "core/util/files.h"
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
        {"NoSuchOperation", nlohmann::json::array(), "Unbekannte Operation: NoSuchOperation", ErrorKind::InvalidInput},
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

// The window reads its defaults, choices, ranges, mode words and the
// operations' arguments from its copy of the contract; a copy that differs
// from the engine's description is drift.
TEST(Contract, TheWindowsCopyIsTheEnginesDescription) {
    auto text = readFile(ZERLINO_SOURCE_DIR "/frontend/src/api/contract.json");
    ASSERT_TRUE(text) << text.error().text;
    EXPECT_EQ(nlohmann::json::parse(*text), describeContract())
        << "frontend/src/api/contract.json differs from the engine: run scripts/contract";
}

// A description that names more or fewer arguments than the operation
// decodes would let the window's type check pass a call the engine refuses.
TEST(Contract, EveryOperationTakesTheArgumentsItsDescriptionNames) {
    App app;
    const nlohmann::json operations = describeContract()["operations"];
    EXPECT_EQ(operations.size(), zerlino::operations().names().size());
    for (const auto& [name, op] : operations.items()) {
        const size_t count = op["parameters"].size();
        nlohmann::json tooMany = nlohmann::json::array();
        for (size_t i = 0; i <= count; ++i) tooMany.push_back(nullptr);
        auto result = callOperation(app, name, tooMany);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().text,
                  "Ungültige Argumente für " + name + ": erwartet " + std::to_string(count) + " Argument(e)")
            << name;
    }
}

TEST(Contract, DescribesEverySettingWithItsDefault) {
    const nlohmann::json defaults = AppConfig{};
    nlohmann::json described = nlohmann::json::object();
    for (const auto& s : describeSettings()) {
        described[s["key"].get<std::string>()] = s["default"];
        EXPECT_FALSE(s["label"].get<std::string>().empty()) << s["key"];
        for (const auto& choice : s.value("choices", nlohmann::json::array()))
            EXPECT_FALSE(choice["label"].get<std::string>().empty()) << s["key"] << " " << choice["value"];
    }
    EXPECT_EQ(described, defaults);
}

}  // namespace
}  // namespace zerlino
