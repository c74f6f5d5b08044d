// The decode floor of the scanned-batch benchmark, and a page wrapper.
//
//   bench_scan_batch wrap OUT.pdf JPEG...  one full-page JPEG per page
//   bench_scan_batch floor PAGEDIR         decodes every page image once at
//       full size in this one process: JPEGs (*.jpg) with libjpeg-turbo to
//       grey, CCITT G4 pages (*.tif) with libtiff
#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
            if (f.extension() == ".tif") {
                // A black-and-white fax page: every row decoded once.
                TIFF* tif = TIFFOpen(f.c_str(), "r");
                if (!tif) return 1;
                uint32_t w = 0, h = 0;
                TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
                TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
                px.resize(static_cast<size_t>(TIFFScanlineSize(tif)));
                for (uint32_t y = 0; y < h; ++y) {
                    if (TIFFReadScanline(tif, px.data(), y, 0) < 0) return 1;
                    sum += px[px.size() / 2];
                }
                TIFFClose(tif);
                continue;
            }
            // A JPEG at full size in its cheapest pixel form: grey (a colour
            // page gives its luminance, as the QR search reads it).
            std::string d = readAll(f);
            int w = 0, h = 0, sub = 0, cs = 0;
            tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(d.data()), d.size(), &w, &h, &sub, &cs);
            px.resize(static_cast<size_t>(w) * h);
            if (tjDecompress2(tj, reinterpret_cast<const unsigned char*>(d.data()), d.size(), px.data(), w, 0, h,
                              TJPF_GRAY, 0) != 0)
                return 1;
            sum += px[px.size() / 2];
        }
        tjDestroy(tj);
        std::printf("%zu pages decoded (%ld)\n", files.size(), sum);
        return 0;
    }
    return 2;
}
