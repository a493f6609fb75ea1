#pragma once
// A bump allocator for syntax trees. Nodes are trivially destructible and never
// freed one by one: dropping the arena releases every block at once, so a tree of
// any depth or length is freed without walking it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vesk::sql {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    Arena(Arena&& other) noexcept { steal(other); }
    Arena& operator=(Arena&& other) noexcept {
        if (this != &other) {
            release();
            steal(other);
        }
        return *this;
    }
    ~Arena() { release(); }

    // Raw storage; throws std::bad_alloc when the system has none left.
    void* allocate(std::size_t size, std::size_t align) {
        auto at = (reinterpret_cast<std::uintptr_t>(cursor_) + (align - 1)) & ~(std::uintptr_t(align) - 1);
        if (cursor_ == nullptr || at + size > reinterpret_cast<std::uintptr_t>(end_)) return allocate_slow(size, align);
        cursor_ = reinterpret_cast<char*>(at + size);
        return reinterpret_cast<void*>(at);
    }

    template <typename T>
    T* make() {
        static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
        return new (allocate(sizeof(T), alignof(T))) T();
    }

    // Copies `count` items into the arena (items must be trivially copyable).
    template <typename T>
    T* copy_array(const T* items, std::size_t count) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        if (count == 0) return nullptr;
        T* out = static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
        std::memcpy(static_cast<void*>(out), items, sizeof(T) * count);
        return out;
    }

private:
    struct Block {
        Block* previous;
        std::size_t size;
    };

    void* allocate_slow(std::size_t size, std::size_t align);
    void release() noexcept;
    void steal(Arena& other) noexcept {
        head_ = std::exchange(other.head_, nullptr);
        cursor_ = std::exchange(other.cursor_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        next_size_ = std::exchange(other.next_size_, kFirstBlock);
    }

    static constexpr std::size_t kFirstBlock = 16 * 1024;
    static constexpr std::size_t kLargestBlock = 1024 * 1024;

    Block* head_ = nullptr;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    std::size_t next_size_ = kFirstBlock;
};

}  // namespace vesk::sql
