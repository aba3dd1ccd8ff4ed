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
    using gdi::TheBlocks;
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == b.blocks.end() || !it->second.movable) return false;
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]());
    if (!data) return false;
    std::memcpy(data.get(), it->second.data.get(), std::min(bytes, it->second.size));
    it->second.data = std::move(data);
    it->second.size = bytes;
    return true;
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

LPVOID GlobalLock(HGLOBAL handle) {
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == b.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (it->second.movable) ++it->second.locks;
    return it->second.data.get();
}

BOOL GlobalUnlock(HGLOBAL handle) {
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == b.blocks.end() || !it->second.movable || it->second.locks == 0) return FALSE;
    return --it->second.locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL handle) {
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == b.blocks.end() ? 0 : it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    auto& b = TheBlocks();
    std::lock_guard lock(b.mutex);
    auto it = b.blocks.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == b.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    b.blocks.erase(it);
    return nullptr;
}
