#include "core/analysis/chunk.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace zerlino {

std::vector<int64_t> pagesOf(const DocumentChunk& c) {
    if (!c.Pages.empty()) return c.Pages;
    std::vector<int64_t> pages;
    for (int64_t p = c.StartPage; p <= c.EndPage; ++p) pages.push_back(p);
    return pages;
}

bool holdsPage(const DocumentChunk& c, int64_t page) {
    if (!c.Pages.empty()) return std::find(c.Pages.begin(), c.Pages.end(), page) != c.Pages.end();
    return c.StartPage <= page && page <= c.EndPage;
}

void to_json(nlohmann::json& j, const DocumentChunk& c) {
    j = nlohmann::json{{"startPage", c.StartPage}, {"endPage", c.EndPage}};
    if (!c.Pages.empty()) j["pages"] = c.Pages;
    j["route"] = c.Route;
    j["reason"] = c.Reason;
    j["foundSearchWord"] = c.FoundSearchWord;
    j["isBlankPage"] = c.IsBlankPage;
    if (!c.RotatedPages.empty()) {
        nlohmann::json rotated = nlohmann::json::object();
        for (const auto& [page, angle] : c.RotatedPages) rotated[std::to_string(page)] = angle;
        j["rotatedPages"] = std::move(rotated);
    }
    if (!c.BlankPages.empty()) j["blankPages"] = c.BlankPages;
    j["targetFolder"] = c.TargetFolder;
    if (!c.Cause.empty())
        j["cause"] = nlohmann::json{{"kind", c.Cause.kind},
                                    {"code", c.Cause.code},
                                    {"format", c.Cause.format},
                                    {"page", c.Cause.page},
                                    {"where", c.Cause.where},
                                    {"note", c.Cause.note}};
}

// Lenient on absent members (the UI may send partial records), strict on kinds.
void from_json(const nlohmann::json& j, DocumentChunk& c) {
    c = DocumentChunk{};
    auto take = [&](const char* key, auto& field) {
        auto it = j.find(key);
        if (it != j.end() && !it->is_null()) it->get_to(field);
    };
    take("startPage", c.StartPage);
    take("endPage", c.EndPage);
    take("pages", c.Pages);
    take("route", c.Route);
    take("reason", c.Reason);
    take("foundSearchWord", c.FoundSearchWord);
    take("isBlankPage", c.IsBlankPage);
    take("blankPages", c.BlankPages);
    take("targetFolder", c.TargetFolder);
    if (auto it = j.find("rotatedPages"); it != j.end() && it->is_object()) {
        for (const auto& [key, value] : it->items()) c.RotatedPages[std::stoll(key)] = value.get<int64_t>();
    }
    if (auto it = j.find("cause"); it != j.end() && it->is_object()) {
        auto takeCause = [&](const char* key, auto& field) {
            auto m = it->find(key);
            if (m != it->end() && !m->is_null()) m->get_to(field);
        };
        takeCause("kind", c.Cause.kind);
        takeCause("code", c.Cause.code);
        takeCause("format", c.Cause.format);
        takeCause("page", c.Cause.page);
        takeCause("where", c.Cause.where);
        takeCause("note", c.Cause.note);
    }
}

}  // namespace zerlino
