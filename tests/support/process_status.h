#pragma once

// A figure of this process's own, as the kernel keeps it in /proc/self/status.

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace tavrelpd::testing {

// The figure under `key` ("VmSize:", "VmHWM:", ...), in bytes; 0 where there is none.
inline std::size_t StatusBytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    for (std::string name; status >> name;) {
        if (name == key) {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

} // namespace tavrelpd::testing
