#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tavrelpd {

// A data text known by its size and a 64-bit hash of its bytes: enough to tell this run's own
// texts in the data file from anyone else's without keeping a second copy of them, and small
// enough to hand to another process.
struct Fingerprint {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    friend bool operator==(const Fingerprint &, const Fingerprint &) = default;
};

// Builds a fingerprint from bytes that come in pieces, as a file is read.
class Fingerprinter {
public:
    void Add(std::string_view bytes);
    Fingerprint Done() const;

private:
    void Stripe(const char *bytes);

    std::uint64_t lanes_[4];
    char pending_[32];
    std::size_t pendingSize_ = 0;
    std::uint64_t size_ = 0;
    bool started_ = false;
};

Fingerprint FingerprintOf(std::string_view bytes);
// The fingerprint of the pieces one after the other, as of their bytes in one buffer.
Fingerprint FingerprintOf(std::span<const std::string_view> pieces);

} // namespace tavrelpd
