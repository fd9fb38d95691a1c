/*
 * Hashes a text that may arrive in pieces of any size. Add feeds whole 32-byte stripes to four
 * running lanes and holds the tail back in `pending_`; Done folds lanes, length and tail into one
 * number and changes nothing, so more may be added after it. However a text is cut, the result is
 * the same, so a joined text compares equal to the same bytes read from a file.
 */
#include "tavrelpd/fingerprint.h"

#include <bit>
#include <cstring>

// The hash is XXH64 (seed 0): fast enough to add little to an Apply of any size, and spread well
// enough that a different text of the same size matches by chance once in 2^64.

namespace tavrelpd {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;
constexpr std::size_t kStripe = 32;

// Copied with memcpy because the bytes may lie at any address, where reading through a cast
// pointer needs alignment.
std::uint64_t Read64(const char *bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint32_t Read32(const char *bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t input) {
    return std::rotl(lane + input * kPrime2, 31) * kPrime1;
}

std::uint64_t Merge(std::uint64_t hash, std::uint64_t lane) {
    return (hash ^ Round(0, lane)) * kPrime1 + kPrime4;
}

} // namespace

void Fingerprinter::Stripe(const char *bytes) {
    for (int lane = 0; lane < 4; ++lane) {
        lanes_[lane] = Round(lanes_[lane], Read64(bytes + 8 * lane));
    }
}

void Fingerprinter::Add(std::string_view bytes) {
    // The lanes are set by the first Add. Done reads them only from 32 bytes on, so it also works
    // on an object that was given nothing.
    if (!started_) {
        started_ = true;
        lanes_[0] = kPrime1 + kPrime2;
        lanes_[1] = kPrime2;
        lanes_[2] = 0;
        lanes_[3] = -kPrime1;
    }
    size_ += bytes.size();
    if (pendingSize_ > 0) {
        // With 20 bytes pending and 50 arriving, 12 fill up the pending stripe, the next 32 are
        // hashed where they lie, and 6 become pending.
        const std::size_t taken = std::min(kStripe - pendingSize_, bytes.size());
        std::memcpy(pending_ + pendingSize_, bytes.data(), taken);
        pendingSize_ += taken;
        bytes.remove_prefix(taken);
        if (pendingSize_ < kStripe) {
            return;
        }
        Stripe(pending_);
        pendingSize_ = 0;
    }
    for (; bytes.size() >= kStripe; bytes.remove_prefix(kStripe)) {
        Stripe(bytes.data());
    }
    // Nothing is pending here and fewer than 32 bytes remain, so they fit.
    std::memcpy(pending_, bytes.data(), bytes.size());
    pendingSize_ = bytes.size();
}

Fingerprint Fingerprinter::Done() const {
    std::uint64_t hash = size_ >= kStripe ? std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) +
                                                std::rotl(lanes_[2], 12) + std::rotl(lanes_[3], 18)
                                          : kPrime5;
    if (size_ >= kStripe) {
        for (const std::uint64_t lane : lanes_) {
            hash = Merge(hash, lane);
        }
    }
    hash += size_;
    const char *at = pending_;
    const char *end = pending_ + pendingSize_;
    // A tail of 15 bytes goes in as one 8-byte step, one 4-byte step and three single bytes.
    for (; at + 8 <= end; at += 8) {
        hash = std::rotl(hash ^ Round(0, Read64(at)), 27) * kPrime1 + kPrime4;
    }
    if (at + 4 <= end) {
        hash = std::rotl(hash ^ (std::uint64_t{Read32(at)} * kPrime1), 23) * kPrime2 + kPrime3;
        at += 4;
    }
    for (; at < end; ++at) {
        // Without the cast, a byte of 0x80 or above would be sign-extended where char is signed,
        // and change the hash.
        hash = std::rotl(hash ^ (std::uint64_t{static_cast<unsigned char>(*at)} * kPrime5), 11) *
               kPrime1;
    }
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return {size_, hash};
}

Fingerprint FingerprintOf(std::string_view bytes) {
    return FingerprintOf(std::span<const std::string_view>(&bytes, 1));
}

Fingerprint FingerprintOf(std::span<const std::string_view> pieces) {
    Fingerprinter fingerprinter;
    for (const std::string_view piece : pieces) {
        fingerprinter.Add(piece);
    }
    return fingerprinter.Done();
}

} // namespace tavrelpd
