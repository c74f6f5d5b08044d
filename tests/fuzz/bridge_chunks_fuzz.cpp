// SPDX-License-Identifier: GPL-3.0-or-later
// The chunk lists that the UI sends through the bridge: DocumentChunk lists
// for the split, cut lists and VisualSplitChunk lists for the visual split,
// and the switches of the duplex merge. The input is
//
//   <operation byte><JSON>
//
// and goes through the operation registry as the bridge calls it, on a
// small PDF in a scratch folder. Paths inside the JSON are pointed at that
// folder, so that the run never reads or writes elsewhere. Whatever the
// lists hold, the operation ends with a result or an error text, never a
// crash, and every event it sends can be sent as JSON.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "app/app.h"
#include "app/registry.h"
#include "core/config/config.h"
#include "fuzz_support.h"

using namespace zerlino;
namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path root, source, second, out;
};

void writePdf(const fs::path& path, int pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (int i = 0; i < pages; ++i) {
        auto page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 300] /Resources << >> >>"));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "0 0 " + std::to_string(10 + i) + " 10 re f\n"));
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

const Scratch& scratch() {
    static const Scratch s = [] {
        char pattern[] = "/tmp/zerlino-fuzz-XXXXXX";
        Scratch made;
        made.root = mkdtemp(pattern);
        made.source = made.root / "scan.pdf";
        made.second = made.root / "zweite.pdf";
        made.out = made.root / "out";
        writePdf(made.source, 5);
        writePdf(made.second, 3);
        fs::create_directories(made.root / "config");
        return made;
    }();
    return s;
}

class JsonEvents final : public EventSink {
public:
    void emit(const std::string& name, const nlohmann::json& args) override {
        FUZZ_CHECK(fuzz::validUtf8(name), "event name is not valid UTF-8");
        (void)args.dump();  // throws on text that cannot go to the UI
    }
};

// Points every path the lists carry into the scratch folder.
void confine(nlohmann::json& j, const Scratch& s) {
    if (j.is_object()) {
        for (auto& [key, value] : j.items()) {
            if (key == "sourceFile" && value.is_string()) {
                const size_t pick = value.get<std::string>().size() % 3;
                value = pick == 0 ? "" : pick == 1 ? s.second.string() : (s.root / "fehlt.pdf").string();
            } else if (key == "targetFolder" && value.is_string() && !value.get<std::string>().empty()) {
                value = (s.out / (value.get<std::string>().size() % 2 ? "Ablage 1" : "Ablage 2")).string();
            } else {
                confine(value, s);
            }
        }
    } else if (j.is_array()) {
        for (auto& item : j) confine(item, s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Scratch& s = scratch();
    nlohmann::json lists = nlohmann::json::parse(data + 1, data + size, nullptr, false);
    if (lists.is_discarded()) return 0;
    confine(lists, s);

    std::error_code ec;
    fs::remove_all(s.out, ec);
    fs::create_directories(s.out);

    App app(Platform{}, SettingsSource::forProcess((s.root / "config").string()));
    app.startup(std::make_shared<JsonEvents>());
    const std::string source = s.source.string(), out = s.out.string();
    Result<nlohmann::json> result = nlohmann::json();
    switch (data[0] % 4) {
        case 0: result = callOperation(app, "ExecuteSplit", {source, out, lists}); break;
        case 1: result = callOperation(app, "ExecuteVisualSplit", {source, out, lists}); break;
        case 2: result = callOperation(app, "ExecuteAdvancedVisualSplit", {source, out, lists, false}); break;
        case 3: {
            nlohmann::json args = {source, s.second.string()};
            if (lists.is_array())
                for (auto& v : lists) args.push_back(v);
            args.push_back("");  // the named file in the output folder, never a path of the input's choosing
            result = callOperation(app, "MergeDuplex", args);
            fs::remove(s.root / "scan_Beidseitig.pdf", ec);
            break;
        }
    }
    if (result) (void)result->dump();
    else FUZZ_CHECK(fuzz::validUtf8(result.error().text), "error text is not valid UTF-8");
    // Nothing is written beside the sources except by the duplex merge.
    for (const auto& entry : fs::directory_iterator(s.root)) {
        const auto name = entry.path().filename().string();
        FUZZ_CHECK(name == "scan.pdf" || name == "zweite.pdf" || name == "out" || name == "config",
                   "a file was written outside the output folder");
    }
    return 0;
}
