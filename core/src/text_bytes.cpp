#include "tavrelpd/text_bytes.h"

#include <new>

#include <sys/mman.h>

namespace tavrelpd {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

} // namespace

void *MapLargeText(std::size_t bytes) {
    void *memory =
        ::mmap(nullptr, Rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(memory, Rounded(bytes), MADV_HUGEPAGE);
    return memory;
}

void UnmapLargeText(void *memory, std::size_t bytes) {
    ::munmap(memory, Rounded(bytes));
}

void LargeTextForChildren(const void *memory, std::size_t bytes, bool theirs) {
    ::madvise(const_cast<void *>(memory), Rounded(bytes), theirs ? MADV_DOFORK : MADV_DONTFORK);
}

} // namespace tavrelpd
