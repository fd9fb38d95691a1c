#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include <sys/mman.h>

namespace tavrelpd {

// Memory for data texts. A large text is built in memory of its own, asked for in huge pages:
// building a text of many megabytes is then a copy, not a fault for every 4 KB page it touches,
// and giving it back is one call; it can be kept from a child process made meanwhile (the
// guardian, which needs only the start-up content, and is counted by what it has mapped). Smaller
// texts come from the usual heap.
template <typename T> class TextAllocator {
public:
    using value_type = T;

    TextAllocator() = default;
    template <typename U> TextAllocator(const TextAllocator<U> &) {}

    T *allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLarge) {
            return std::allocator<T>().allocate(count);
        }
        void *memory = ::mmap(nullptr, Rounded(bytes), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        ::madvise(memory, Rounded(bytes), MADV_HUGEPAGE);
        return static_cast<T *>(memory);
    }

    // Whether child processes forked from now on get the large text's memory that begins at
    // `memory`, of `count` elements; a small text is always theirs.
    static void ForChildren(const T *memory, std::size_t count, bool theirs) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= kLarge) {
            ::madvise(const_cast<T *>(memory), Rounded(bytes),
                      theirs ? MADV_DOFORK : MADV_DONTFORK);
        }
    }

    void deallocate(T *memory, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLarge) {
            std::allocator<T>().deallocate(memory, count);
        } else {
            ::munmap(memory, Rounded(bytes));
        }
    }

    friend bool operator==(const TextAllocator &, const TextAllocator &) { return true; }

private:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kLarge = kHugePage;

    static std::size_t Rounded(std::size_t bytes) {
        return (bytes + kHugePage - 1) / kHugePage * kHugePage;
    }
};

// The bytes of a data text.
using TextBytes = std::basic_string<char, std::char_traits<char>, TextAllocator<char>>;

} // namespace tavrelpd
