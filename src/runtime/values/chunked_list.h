#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace me {

// An append-only list with one writer and any number of concurrent readers, none of which
// takes a lock. Elements live in chunks of Limit that are never reallocated, so an element
// keeps its address until the list is destroyed. The writer publishes an element by a release
// store of its chunk's count, and a new chunk by a release store of the head after the chunk's
// first element is counted; readers acquire both, newest chunk first.
template <class T, int Limit>
class ChunkedList {
public:
    static constexpr int kChunkLimit = Limit;

    ChunkedList() = default;
    ChunkedList(const ChunkedList&) = delete;
    ChunkedList& operator=(const ChunkedList&) = delete;
    ~ChunkedList() { clear(); }

    // Writer only.
    template <class... Args>
    T& emplace(Args&&... args) {
        Chunk* head = head_.load(std::memory_order_relaxed);
        const bool fresh = head == nullptr || head->count.load(std::memory_order_relaxed) == Limit;
        Chunk* target = fresh ? new Chunk(head) : head;
        const int index = target->count.load(std::memory_order_relaxed);
        T* element = new (target->raw(index)) T(std::forward<Args>(args)...);
        target->count.store(index + 1, std::memory_order_release);
        if (fresh)
            head_.store(target, std::memory_order_release);
        return *element;
    }

    // Any thread: f(element) for every published element, newest first; stops when f returns
    // false. Returns false when it was stopped.
    template <class F>
    bool forEachNewestFirst(F&& f) const {
        return walk(*this, f);
    }
    template <class F>
    bool forEachNewestFirst(F&& f) {
        return walk(*this, f);
    }

    int chunkCount() const {
        int n = 0;
        for (const Chunk* c = head_.load(std::memory_order_acquire); c != nullptr; c = c->older)
            ++n;
        return n;
    }

    // Destroys every element. Nobody may read or write the list meanwhile.
    void clear() {
        Chunk* c = head_.exchange(nullptr, std::memory_order_acq_rel);
        while (c != nullptr) {
            Chunk* older = c->older;
            delete c;
            c = older;
        }
    }

private:
    template <class Self, class F>
    static bool walk(Self& self, F& f) {
        using ChunkPtr = std::conditional_t<std::is_const_v<Self>, const Chunk*, Chunk*>;
        for (ChunkPtr c = self.head_.load(std::memory_order_acquire); c != nullptr; c = c->older) {
            for (int i = c->count.load(std::memory_order_acquire) - 1; i >= 0; --i) {
                if (!f(*c->slot(i)))
                    return false;
            }
        }
        return true;
    }

    struct Chunk {
        explicit Chunk(Chunk* o) : older(o) {}
        Chunk(const Chunk&) = delete;
        Chunk& operator=(const Chunk&) = delete;
        ~Chunk() {
            if constexpr (!std::is_trivially_destructible_v<T>) {
                for (int i = count.load(std::memory_order_relaxed) - 1; i >= 0; --i)
                    slot(i)->~T();
            }
        }
        void* raw(int i) { return storage + i * sizeof(T); }
        T* slot(int i) { return std::launder(reinterpret_cast<T*>(storage + i * sizeof(T))); }
        const T* slot(int i) const {
            return std::launder(reinterpret_cast<const T*>(storage + i * sizeof(T)));
        }

        std::atomic<std::int32_t> count{0};
        Chunk* const older;
        alignas(T) unsigned char storage[Limit * sizeof(T)];
    };

    std::atomic<Chunk*> head_{nullptr};
};

} // namespace me
