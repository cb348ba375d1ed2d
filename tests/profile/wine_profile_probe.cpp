// Runs a script of profile reads and writes through the real Windows services
// (GetPrivateProfileStringA, WritePrivateProfileStringA), for the differential test.
//
//   wine_profile_probe <script> <output> <directory>
//
// Script lines, fields separated by tabs, each field percent-encoded (%XX for any byte that is
// not printable ASCII, and for '%' itself); file is a bare name inside <directory>:
//   read  <file> <section> <key> <size>
//   write <file> <section> <key> <value>
// Output, one line per script line after a first line "acp <code page>":
//   read:  "R <hex of the buffer up to its first NUL>"
//   write: "W <0|1>"
// A read whose buffer holds no NUL, or that writes past size bytes, is reported as "E ...".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zephalin {
namespace {

// The fallback of every read: "未設定" as UTF-8 bytes, passed as they are. The test runs with
// the ANSI code page 1252, where each of these nine bytes is one character, so the bytes come
// back unchanged (see the differential test for why 1252).
constexpr char kFallback[] = "\xE6\x9C\xAA\xE8\xA8\xAD\xE5\xAE\x9A";

// Bytes past the buffer that a read must leave alone.
constexpr std::size_t kGuard = 64;
constexpr unsigned char kFill = 0xA5;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '%' && i + 2 < field.size() && hex_digit(field[i + 1]) >= 0 &&
            hex_digit(field[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(field[i + 1]) * 16 + hex_digit(field[i + 2]));
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(decode(line.substr(start, tab - start)));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

std::string hex(const char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool read_all(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return true;
}

int run(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: wine_profile_probe <script> <output> <directory>\n");
        return 2;
    }
    std::string script;
    if (!read_all(argv[1], script)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 2;
    }
    const std::string directory = argv[3];
    std::fprintf(out, "acp\t%u\n", GetACP());

    std::size_t start = 0;
    while (start < script.size()) {
        std::size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        const std::vector<std::string> f = split(script.substr(start, end - start));
        start = end + 1;
        if (f.size() != 5) {
            std::fprintf(out, "E\tbad line\n");
            continue;
        }
        const std::string path = directory + "\\" + f[1];
        if (f[0] == "read") {
            const long size = std::strtol(f[4].c_str(), nullptr, 10);
            if (size < 1 || size > 1 << 20) {
                std::fprintf(out, "E\tbad size\n");
                continue;
            }
            std::vector<char> buffer(static_cast<std::size_t>(size) + kGuard,
                                     static_cast<char>(kFill));
            GetPrivateProfileStringA(f[2].c_str(), f[3].c_str(), kFallback, buffer.data(),
                                     static_cast<DWORD>(size), path.c_str());
            std::size_t n = 0;
            while (n < static_cast<std::size_t>(size) && buffer[n] != '\0') ++n;
            bool guard_intact = true;
            for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i) {
                guard_intact = guard_intact && static_cast<unsigned char>(buffer[i]) == kFill;
            }
            if (n == static_cast<std::size_t>(size) || !guard_intact) {
                std::fprintf(out, "E\t%s\n",
                             n == static_cast<std::size_t>(size) ? "no NUL inside the buffer"
                                                                 : "wrote past the buffer");
            } else {
                std::fprintf(out, "R\t%s\n", hex(buffer.data(), n).c_str());
            }
        } else if (f[0] == "write") {
            const BOOL ok =
                WritePrivateProfileStringA(f[2].c_str(), f[3].c_str(), f[4].c_str(), path.c_str());
            std::fprintf(out, "W\t%d\n", ok ? 1 : 0);
        } else {
            std::fprintf(out, "E\tunknown operation\n");
        }
    }
    std::fclose(out);
    return 0;
}

}  // namespace
}  // namespace zephalin

int main(int argc, char** argv) {
    return zephalin::run(argc, argv);
}
