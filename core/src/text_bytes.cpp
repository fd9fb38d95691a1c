#include "tavrelpd/text_bytes.h"

#include <new>

#include <sys/mman.h>

namespace tavrelpd {

// Not asked for in huge pages: where the system compacts memory for those that ask (its usual
// setting), the first touch of each may wait for that, and reading a large file at start-up
// took a third longer, and varied more, than in pages of the usual size.
void *MapLargeText(std::size_t bytes) {
    void *memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return memory;
}

void UnmapLargeText(void *memory, std::size_t bytes) {
    ::munmap(memory, bytes);
}

void LargeTextForChildren(const void *memory, std::size_t bytes, bool theirs) {
    ::madvise(const_cast<void *>(memory), bytes, theirs ? MADV_DOFORK : MADV_DONTFORK);
}

} // namespace tavrelpd
