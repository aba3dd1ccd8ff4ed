// Global memory blocks: fixed blocks keyed by their address, movable ones by an opaque handle.
#include "platform/gdi/global_memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace lumiro::platform::gdi {
namespace {

struct Block {
    std::unique_ptr<std::uint8_t[]> data;
    size_t size = 0;
    bool movable = false;
    int locks = 0;
    // Freed while locked: the handle is dead, the memory lives until the last unlock, so that a
    // thread still reading through its pointer never reads freed memory.
    bool freed = false;
};

struct Blocks {
    std::mutex mutex;
    std::map<std::uintptr_t, Block> blocks;
    // Movable handles have 4 in their low four bits: never the address of an allocation, which
    // is 16-byte aligned, so the two kinds of handle cannot meet.
    std::uintptr_t next_movable = 1;
};

Blocks& TheBlocks() {
    static Blocks* blocks = new Blocks;  // never destroyed: blocks may be freed by late threads
    return *blocks;
}

}  // namespace

}  // namespace lumiro::platform::gdi

namespace lumiro::platform {

bool ResizeGlobalBlock(HGLOBAL handle, size_t bytes) {
    size_t size = 0;
    if (LockGlobalBlock(handle, bytes, &size) == nullptr) return false;
    // Growing happened under the table lock; shrinking a block nobody else has locked is as safe.
    bool shrunk = size == bytes;
    if (!shrunk) {
        using gdi::TheBlocks;
        auto& b = TheBlocks();
        std::lock_guard lock(b.mutex);
        auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it != b.blocks.end() && it->second.locks == 1) {
            it->second.size = bytes;  // the allocation stays larger; only the size goes down
            shrunk = true;
        }
    }
    GlobalUnlock(handle);
    return shrunk;
}

LPVOID LockGlobalBlock(HGLOBAL handle, size_t at_least, size_t* size) {
    using gdi::TheBlocks;
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == b.blocks.end() || it->second.freed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    gdi::Block& block = it->second;
    if (block.size < at_least) {
        // Moving the bytes while someone holds a pointer into them would leave that pointer dangling.
        if (!block.movable || block.locks > 0) return nullptr;
        std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[at_least]());
        if (!data) return nullptr;
        std::memcpy(data.get(), block.data.get(), block.size);
        block.data = std::move(data);
        block.size = at_least;
    }
    if (block.movable) ++block.locks;
    if (size != nullptr) *size = block.size;
    return block.data.get();
}

}  // namespace lumiro::platform

using lumiro::platform::gdi::TheBlocks;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    lumiro::platform::gdi::Block block;
    // Always zeroed: handing out old heap contents helps nobody.
    block.data.reset(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]());
    if (!block.data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block.size = bytes;
    block.movable = (flags & GMEM_MOVEABLE) != 0;
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    std::uintptr_t key = block.movable ? ((b.next_movable++ << 4) | 4) : reinterpret_cast<std::uintptr_t>(block.data.get());
    b.blocks.emplace(key, std::move(block));
    return reinterpret_cast<HGLOBAL>(key);
}

LPVOID GlobalLock(HGLOBAL handle) { return lumiro::platform::LockGlobalBlock(handle, 0, nullptr); }

BOOL GlobalUnlock(HGLOBAL handle) {
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == b.blocks.end() || !it->second.movable || it->second.locks == 0) return FALSE;
    if (--it->second.locks > 0) return TRUE;
    if (it->second.freed) b.blocks.erase(it);
    return FALSE;
}

size_t GlobalSize(HGLOBAL handle) {
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == b.blocks.end() || it->second.freed ? 0 : it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == b.blocks.end() || it->second.freed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    if (it->second.locks > 0) {
        it->second.freed = true;  // gone for every caller; the memory goes at the last unlock
        return nullptr;
    }
    b.blocks.erase(it);
    return nullptr;
}
