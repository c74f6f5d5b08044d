// Inputs and the decode floor of the scanned-batch benchmark.
//
//   scan_batch make OUT.pdf JPEGDIR PAGES TEXTJPEG...
//       A4 scans at 300 dpi, one JPEG per page: a QR separator sheet
//       ("$DEZEDUDUDI$", 6 cm) on every 10th page, a near-blank page with a
//       few specks on every 20th page from page 5, the given rendered text
//       pages (cycled) everywhere else. Each page's JPEG is also written to
//       JPEGDIR. Deterministic.
//   scan_batch wrap OUT.pdf JPEG...    one full-page JPEG per page
//   scan_batch floor JPEGDIR           decodes every JPEG once at full size
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

static void writeAll(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary);
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

static std::string encodeGrey(const std::vector<uint8_t>& px, int w, int h) {
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, px.data(), w, 0, h, TJPF_GRAY, &buf, &size, TJSAMP_GRAY, 75, 0);
    std::string out(reinterpret_cast<char*>(buf), size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

static std::vector<uint8_t> paper(int w, int h, std::mt19937& rng) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (auto& p : px) p = static_cast<uint8_t>(242 + rng() % 7);
    return px;
}

static std::string separatorSheet(int w, int h, std::mt19937& rng) {
    auto px = paper(w, h, rng);
    auto m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(std::string("$DEZEDUDUDI$"), 0, 0);
    int module = 709 / m.width();  // 6 cm at 300 dpi
    int x0 = (w - module * m.width()) / 2, y0 = 900;
    for (int y = 0; y < m.height() * module; ++y)
        for (int x = 0; x < m.width() * module; ++x)
            if (m.get(x / module, y / module)) px[static_cast<size_t>(y0 + y) * w + x0 + x] = static_cast<uint8_t>(20 + rng() % 30);
    return encodeGrey(px, w, h);
}

static std::string nearBlank(int w, int h, std::mt19937& rng) {
    auto px = paper(w, h, rng);
    for (int i = 0; i < 40; ++i) {  // dust
        int x = 200 + static_cast<int>(rng() % (w - 400)), y = 200 + static_cast<int>(rng() % (h - 400));
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) px[static_cast<size_t>(y + dy) * w + x + dx] = 60;
    }
    return encodeGrey(px, w, h);
}

static std::string pdfOf(const std::vector<std::string>& jpegs) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    auto obj = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const size_t n = jpegs.size();
    // 1 catalog, 2 pages, then per page: page, content, image
    std::string kids;
    for (size_t i = 0; i < n; ++i) kids += std::to_string(3 + i * 3) + " 0 R ";
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kids + "] >>");
    tjhandle tj = tjInitDecompress();
    for (size_t i = 0; i < n; ++i) {
        int w = 0, h = 0, sub = 0, cs = 0;
        tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(jpegs[i].data()), jpegs[i].size(), &w, &h, &sub, &cs);
        std::string page = std::to_string(3 + i * 3);
        obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.32 841.92] /Resources << /XObject << /Im0 " +
            std::to_string(5 + i * 3) + " 0 R >> >> /Contents " + std::to_string(4 + i * 3) + " 0 R >>");
        std::string content = "q 595.32 0 0 841.92 0 0 cm /Im0 Do Q";
        obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        obj("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
            " /ColorSpace " + (cs == TJCS_GRAY ? "/DeviceGray" : "/DeviceRGB") +
            " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpegs[i].size()) + " >>\nstream\n" +
            jpegs[i] + "\nendstream");
    }
    tjDestroy(tj);
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];
    if (mode == "make" && argc >= 6) {
        fs::path out = argv[2], dir = argv[3];
        int pages = std::stoi(argv[4]);
        std::vector<std::string> text;
        for (int i = 5; i < argc; ++i) text.push_back(readAll(argv[i]));
        fs::create_directories(dir);
        std::mt19937 rng(4711);
        std::vector<std::string> jpegs;
        for (int p = 1; p <= pages; ++p) {
            if (p % 10 == 0) jpegs.push_back(separatorSheet(2480, 3508, rng));
            else if (p % 20 == 5) jpegs.push_back(nearBlank(2480, 3508, rng));
            else jpegs.push_back(text[static_cast<size_t>(p) % text.size()]);
            char name[32];
            std::snprintf(name, sizeof name, "page_%03d.jpg", p);
            writeAll(dir / name, jpegs.back());
        }
        writeAll(out, pdfOf(jpegs));
        return 0;
    }
    if (mode == "wrap") {
        std::vector<std::string> jpegs;
        for (int i = 3; i < argc; ++i) jpegs.push_back(readAll(argv[i]));
        writeAll(argv[2], pdfOf(jpegs));
        return 0;
    }
    if (mode == "floor") {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(argv[2])) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        tjhandle tj = tjInitDecompress();
        std::vector<uint8_t> px;
        long sum = 0;
        for (const auto& f : files) {
            std::string d = readAll(f);
            int w = 0, h = 0, sub = 0, cs = 0;
            tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(d.data()), d.size(), &w, &h, &sub, &cs);
            px.resize(static_cast<size_t>(w) * h * 4);
            tjDecompress2(tj, reinterpret_cast<const unsigned char*>(d.data()), d.size(), px.data(), w, 0, h, TJPF_RGBA, 0);
            sum += px[px.size() / 2];
        }
        tjDestroy(tj);
        std::printf("%zu pages decoded (%ld)\n", files.size(), sum);
        return 0;
    }
    return 2;
}
