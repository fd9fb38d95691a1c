#include "tell.h"

#include <cstdio>

#include <unistd.h>

namespace tavrelpd {
namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 if there is none.
std::size_t Utf8Sequence(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms, and
    // 0xF5 upwards would pass U+10FFFF.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || bytes.size() < length) {
        return 0;
    }
    for (std::size_t at = 1; at < length; ++at) {
        if ((static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // The 0 stands in only for a lone ASCII byte: the leads tested below have length 3 or 4, so
    // their second byte exists.
    const auto second = static_cast<unsigned char>(bytes.size() > 1 ? bytes[1] : 0);
    // E0 80 80 would spell U+0000 in three bytes, ED A0 80 is the surrogate U+D800, and F4 90 80
    // 80 is U+110000.
    const bool overlong = (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
    const bool surrogate = lead == 0xED && second >= 0xA0;
    const bool beyondUnicode = lead == 0xF4 && second >= 0x90;
    return overlong || surrogate || beyondUnicode ? 0 : length;
}

} // namespace

void Tell(std::string_view line) {
    if (line.empty()) {
        return;
    }
    std::string whole = "tavrelpd: ";
    whole.append(line).push_back('\n');
    // One write, so that the lines of the program and its guardian never interleave.
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, whole.data(), whole.size());
}

int Say(int status, std::string_view line) {
    Tell(line);
    return status;
}

std::string Readable(std::string_view bytes) {
    std::string shown;
    while (!bytes.empty()) {
        const std::size_t length = Utf8Sequence(bytes);
        // Control characters are valid UTF-8 but are escaped too, so a newline in a file name
        // shows as \x0a and cannot split the line.
        if (length > 0 && static_cast<unsigned char>(bytes[0]) >= 0x20) {
            shown.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
            continue;
        }
        // Backslash, x, two digits and the closing null; the unsigned cast below keeps 0xFF from
        // widening to ffffffff.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(bytes[0]));
        shown.append(escaped);
        // Only one byte is dropped, so the next gets its own chance to start a sequence: C3 41
        // shows as \xc3A.
        bytes.remove_prefix(1);
    }
    return shown;
}

std::string Quoted(std::string_view path) {
    return "'" + Readable(path) + "'";
}

} // namespace tavrelpd
