#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "core/config/config.h"
#include "core/service/logger.h"
#include "core/util/files.h"

namespace zerlino {
namespace {

class ServiceLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = TempDir::create("zerlino-log-");
        ASSERT_TRUE(dir) << dir.error().text;
        dir_.emplace(std::move(*dir));
        places_ = currentConfigPlaces(dir_->path().string());
        logPath_ = dir_->path() / "service.log";
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::ifstream in(logPath_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Message part of a line, after checking the "YYYY/MM/DD hh:mm:ss " stamp.
    static std::string message(const std::string& line) {
        static const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
        EXPECT_TRUE(std::regex_match(line.substr(0, 20), stamp)) << line.substr(0, 40);
        return line.size() >= 20 ? line.substr(20) : line;
    }

    std::optional<TempDir> dir_;
    std::filesystem::path logPath_;
    ConfigPlaces places_;
};

TEST_F(ServiceLogFile, PathIsBesideTheSettingsAndNotCreatedByAsking) {
    auto path = GetLogFilePath(places_);
    ASSERT_TRUE(path) << path.error().text;
    EXPECT_EQ(*path, logPath_.string());
    EXPECT_FALSE(std::filesystem::exists(logPath_));
}

TEST_F(ServiceLogFile, EveryStartAppendsItsBannerAndKeepsEarlierLines) {
    auto first = ServiceLog::open(places_);
    ASSERT_TRUE(first) << first.error().text;
    (*first)->line("erster Lauf");
    (*first)->close();
    auto second = ServiceLog::open(places_);
    ASSERT_TRUE(second) << second.error().text;
    (*second)->line("zweiter Lauf");
    (*second)->line("endet schon mit Zeilenende\n");
    (*second)->close();
    (*second)->line("nach dem Schließen");  // goes to standard error, not into the file

    std::vector<std::string> messages;
    for (const auto& line : lines()) messages.push_back(message(line));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "=== Service Logger Initialized ===", "erster Lauf", "=== Service Logger Closed ===",
                            "=== Service Logger Initialized ===", "zweiter Lauf", "endet schon mit Zeilenende",
                            "=== Service Logger Closed ==="}));
}

TEST_F(ServiceLogFile, ErrorLineForms) {
    auto log = ServiceLog::open(places_);
    ASSERT_TRUE(log) << log.error().text;
    (*log)->error(Error("Zugriff verweigert"), "Failed to start service");
    (*log)->error(Error("Zugriff verweigert"), "");
    (*log)->error(Result<>{}, "Failed to start service");  // no error: no line
    (*log)->error(Result<int>(fail("weg")), "AppError");
    (*log)->close();
    auto all = lines();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(message(all[1]), "ERROR: Failed to start service: Zugriff verweigert");
    EXPECT_EQ(message(all[2]), "ERROR: Zugriff verweigert");
    EXPECT_EQ(message(all[3]), "ERROR: AppError: weg");
}

TEST_F(ServiceLogFile, LinesOfManyThreadsStayWhole) {
    auto opened = ServiceLog::open(places_);
    ASSERT_TRUE(opened) << opened.error().text;
    ServiceLog& log = **opened;
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &log] {
            // Long lines, so a torn write would show.
            std::string body(3000, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) log.line(std::to_string(t) + ":" + body);
        });
    for (auto& th : threads) th.join();
    log.close();

    auto all = lines();
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kLines + 2));
    std::vector<int> perThread(kThreads);
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        std::string m = message(all[i]);
        ASSERT_EQ(m.size(), 3002u) << "line " << i;
        int t = m[0] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(m.find_first_not_of(static_cast<char>('a' + t), 2), std::string::npos) << "line " << i;
        ++perThread[t];
    }
    for (int count : perThread) EXPECT_EQ(count, kLines);
}

TEST_F(ServiceLogFile, WithoutAnOpenLogLinesGoToStandardError) {
    std::filesystem::create_directory(logPath_);  // the file cannot be opened
    auto opened = ServiceLog::open(places_);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().text.find("service.log"), std::string::npos) << opened.error().text;

    ServiceLog log;  // what the program goes on with
    testing::internal::CaptureStderr();
    log.line("Service started successfully.");
    log.error(Error("kaputt"), "Failed to stop service");
    log.close();  // no file: writes nothing
    std::string err = testing::internal::GetCapturedStderr();
    static const std::regex expected(
        R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Service started successfully\.
\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ERROR: Failed to stop service: kaputt
$)");
    EXPECT_TRUE(std::regex_match(err, expected)) << err;
}

}  // namespace
}  // namespace zerlino
