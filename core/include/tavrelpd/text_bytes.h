#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include <sys/mman.h>

namespace tavrelpd {

// Memory for data texts. A large text is built in memory of its own, asked for in huge pages:
// building a text of many megabytes is then a copy, not a fault for every 4 KB page it touches,
// and giving it back is one call. A child process (the guardian) gets none of that memory unless
// it is kept for it (KeepInChildren): the guardian needs only the start-up content, and counts
// only what it has mapped. Smaller texts come from the usual heap.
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
        ::madvise(memory, Rounded(bytes), MADV_DONTFORK);
        return static_cast<T *>(memory);
    }

    // A large text's memory, from `memory` on for `count` elements, goes to child processes too.
    static void KeepInChildren(const T *memory, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= kLarge) {
            ::madvise(const_cast<T *>(memory), Rounded(bytes), MADV_DOFORK);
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
