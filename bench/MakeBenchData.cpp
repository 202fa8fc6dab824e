// Generates the benchmarks' input, deterministically, so no large file lives in the repository.
//   make_bench_data KIND SIZE_BYTES OUT
// KIND: utf8-page      an HTML page of Simplified Chinese and ASCII in UTF-8
//       ascii-page     an HTML page of ASCII only
//       local-simplified  Simplified Chinese text in the local code page (GB18030)
//       utf8-simplified   the same kind of text in UTF-8 (what the opencc command reads)
//       local-traditional Traditional Chinese text (characters Big5 has) in the local code page
//       bytes          bytes of every value, as a form body might hold
//       custom-head    a CustomHead.ini of SIZE lines with unique keys (SIZE counts lines here)
#include "text/CodePage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class Random {
  public:
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }

  private:
    uint32_t state_ = 2463534242u;
};

// Chinese text in UTF-8: common ideographs with some punctuation, ASCII words and line breaks.
std::string ChineseUtf8(size_t size, bool page) {
    Random random;
    std::string out;
    if (page)
        out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>bench</title></head><body>\n";
    while (out.size() < size) {
        if (page) out += "<p class=\"x\">";
        for (int i = 0; i < 60; ++i) {
            uint32_t r = random.Below(100);
            if (r < 85)
                AppendUtf8(out, 0x4E00 + random.Below(0x51A5)); // U+4E00..U+9FA4
            else if (r < 90)
                AppendUtf8(out, 0x3002); // 。
            else
                out += "abc ";
        }
        out += page ? "</p>\n" : "\n";
    }
    // Cut at an ASCII byte, so no character is left half.
    out.resize(size);
    while (!out.empty() && static_cast<unsigned char>(out.back()) >= 0x80)
        out.pop_back();
    return out;
}

std::string AsciiPage(size_t size) {
    std::string out = "<!DOCTYPE html>\n<html><head><title>bench</title></head><body>\n";
    Random random;
    while (out.size() < size) {
        out += "<p>";
        for (int i = 0; i < 12; ++i)
            out += "word" + std::to_string(random.Below(1000)) + " ";
        out += "</p>\n";
    }
    out.resize(size);
    return out;
}

// Characters of Big5's frequent-character block (A440..C67E), as local text.
std::string TraditionalLocal(size_t size) {
    Random random;
    std::string big5;
    while (big5.size() < size) {
        for (int i = 0; i < 60; ++i) {
            uint32_t index = random.Below(0xC6 - 0xA4) + 0xA4;
            uint32_t trail = random.Below(2) ? 0x40 + random.Below(0x3F) : 0xA1 + random.Below(0x5E);
            big5.push_back(static_cast<char>(index));
            big5.push_back(static_cast<char>(trail));
        }
        big5 += "\r\n";
    }
    std::string local = Big5ToLocal(big5);
    local.resize(size - size % 2);
    return local;
}

std::string AllBytes(size_t size) {
    Random random;
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>(random.Below(100) < 60 ? 'a' + random.Below(26) : random.Next());
    return out;
}

// Header lines as a user collects them: names of ASCII and local text, each key unique in any
// letter case, values of some length.
std::string CustomHead(size_t lines) {
    Random random;
    const std::string chinese = Utf8ToLocal("\xE4\xB8\xAD\xE6\x96\x87"); // 中文
    std::string out;
    for (size_t i = 0; i < lines; ++i) {
        out += (random.Below(2) ? "X-Custom-" : "x-cUSTOM-") + std::to_string(i);
        if (random.Below(4) == 0) out += chinese;
        out += "=value " + std::to_string(random.Next()) + "; q=0.9, text/html\r\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_bench_data KIND SIZE OUT\n");
        return 2;
    }
    const std::string kind = argv[1];
    const size_t size = std::strtoull(argv[2], nullptr, 10);
    std::string data;
    if (kind == "utf8-page")
        data = ChineseUtf8(size, true);
    else if (kind == "ascii-page")
        data = AsciiPage(size);
    else if (kind == "utf8-simplified")
        data = ChineseUtf8(size, false);
    else if (kind == "local-simplified")
        data = Utf8ToLocal(ChineseUtf8(size * 3 / 2, false)).substr(0, size);
    else if (kind == "local-traditional")
        data = TraditionalLocal(size);
    else if (kind == "bytes")
        data = AllBytes(size);
    else if (kind == "custom-head")
        data = CustomHead(size);
    else {
        std::fprintf(stderr, "make_bench_data: unknown kind %s\n", kind.c_str());
        return 2;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return out ? 0 : 1;
}
