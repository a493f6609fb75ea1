/*
 * Backs the arena's slow path and teardown: blocks come from malloc, are chained newest first
 * through a header at their start, and release frees the whole chain.
 */
#include "sql/arena.hpp"

#include <cstdlib>

namespace vesk::sql {

void* Arena::allocate_slow(std::size_t size, std::size_t align) {
    std::size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    // The extra align bytes leave room to round the cursor up, so the request always fits the new
    // block.
    std::size_t need = header + size + align;
    std::size_t block_size = next_size_;
    if (block_size < need) block_size = need;
    // Sizes double from 16 KiB and stop at 1 MiB; a larger request gets a block its own size.
    if (next_size_ < kLargestBlock) next_size_ *= 2;
    void* raw = std::malloc(block_size);
    if (raw == nullptr) throw std::bad_alloc();
    auto* block = static_cast<Block*>(raw);
    block->previous = head_;
    block->size = block_size;
    head_ = block;
    cursor_ = static_cast<char*>(raw) + header;
    end_ = static_cast<char*>(raw) + block_size;
    auto at = (reinterpret_cast<std::uintptr_t>(cursor_) + (align - 1)) & ~(std::uintptr_t(align) - 1);
    cursor_ = reinterpret_cast<char*>(at + size);
    return reinterpret_cast<void*>(at);
}

void Arena::release() noexcept {
    Block* block = head_;
    while (block != nullptr) {
        Block* previous = block->previous;
        std::free(block);
        block = previous;
    }
    head_ = nullptr;
    cursor_ = end_ = nullptr;
    next_size_ = kFirstBlock;
}

}  // namespace vesk::sql
