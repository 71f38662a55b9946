/*
 * Presents two blocks as one stream of bytes: a retained block with what was left over earlier,
 * followed by the block the caller attached. Reading crosses from the first into the second, and a
 * mark allows bytes to be put back across that border. Before the caller's block is given up,
 * compact() moves the bytes still needed into the retained block; then attach() can supply the
 * next one. For output, setOutput(), write() and take() use the caller's block alone.
 */
#include "datamodel/DcmBlockBuffer.h"

#include <cstring>
#include <new>

DcmBlockBuffer::DcmBlockBuffer()
    : caller(), retained(), current(&retained), position(0), total(0),
      markBlock(nullptr), markPosition(0), readSinceMark(0)
{
    retained.owned = true;
}

Uint32 DcmBlockBuffer::available() const
{
    // The caller's block lies wholly ahead while reading is still in the retained one; after the
    // crossing, the retained bytes no longer count as unread.
    if (current == &retained)
        return unreadInCurrent() + caller.used;
    return unreadInCurrent();
}

bool DcmBlockBuffer::read(void* destination, Uint32 n)
{
    Uint8* out = static_cast<Uint8*>(destination);
    const Uint32 unread = unreadInCurrent();
    if (unread >= n) {
        if (n > 0)
            std::memcpy(out, current->data + position, n);
        // With 3 bytes unread in the retained block and n = 10, 3 come from there and 7 from the
        // caller's block, where position becomes 7. The sum is 64-bit so that it cannot wrap. If
        // the bytes do not suffice, nothing is consumed.
        position += n;
    } else if (current == &retained && static_cast<std::uint64_t>(unread) + caller.used >= n) {
        if (unread > 0)
            std::memcpy(out, retained.data + position, unread);
        const Uint32 rest = n - unread;
        std::memcpy(out + unread, caller.data, rest);
        current = &caller;
        position = rest;
    } else {
        return false;
    }
    total += n;
    if (markBlock != nullptr)
        readSinceMark += n;
    return true;
}

bool DcmBlockBuffer::atEndOfCallerBlock() const
{
    return current == &caller && position == caller.used;
}

void DcmBlockBuffer::setMark()
{
    markBlock = current;
    markPosition = position;
    readSinceMark = 0;
}

void DcmBlockBuffer::clearMark()
{
    markBlock = nullptr;
    markPosition = 0;
    readSinceMark = 0;
}

// Steps back n bytes, at most as many as were read since the mark. Success clears the mark, so
// another putback needs a new setMark().
bool DcmBlockBuffer::putback(Uint32 n)
{
    if (markBlock == nullptr || n > readSinceMark)
        return false;
    if (current == markBlock) {
        if (position < markPosition || position - markPosition < n)
            return false;
        position -= n;
    } else if (current == &caller && markBlock == &retained) {
        if (position >= n) {
            position -= n;
        } else {
            // The step back crosses the border. With the mark at 90 of 100 retained bytes,
            // position 4 in the caller's block and n = 10, 6 bytes are missing and position
            // becomes 94 in the retained block.
            const Uint32 missing = n - position;
            if (retained.used < markPosition || retained.used - markPosition < missing)
                return false;
            current = &retained;
            position = retained.used - missing;
        }
    } else {
        return false;
    }
    total -= n;
    clearMark();
    return true;
}

bool DcmBlockBuffer::putbackToMark()
{
    if (markBlock == nullptr)
        return false;
    current = markBlock;
    position = markPosition;
    total -= readSinceMark;
    clearMark();
    return true;
}

bool DcmBlockBuffer::compact()
{
    // From where on the bytes are still needed, and in which block that lies.
    DcmBufferBlock* keepBlock = (markBlock != nullptr) ? markBlock : current;
    // A mark lies at or before the reading position, so keeping everything from the mark also
    // keeps the unread bytes.
    const Uint32 keepFrom = (markBlock != nullptr) ? markPosition : position;

    std::uint64_t needed;
    Uint32 keptOfRetained = 0;
    if (keepBlock == &caller) {
        needed = caller.used - keepFrom;
    } else {
        keptOfRetained = retained.used - keepFrom;
        needed = static_cast<std::uint64_t>(keptOfRetained) + caller.used;
    }
    if (needed > 0xFFFFFFFFu)
        return false;

    Uint8* target = retained.data;
    // Allocation comes before any change, so on failure both blocks, the position and the mark are
    // as they were.
    if (needed > retained.capacity) {
        target = new (std::nothrow) Uint8[static_cast<size_t>(needed)];
        if (target == nullptr)
            return false;
    }

    if (keepBlock == &caller) {
        if (needed > 0)
            std::memmove(target, caller.data + keepFrom, static_cast<size_t>(needed));
        position -= keepFrom;
    } else {
        // Without a new array, source and target lie in the same block and may overlap, hence
        // memmove.
        if (keptOfRetained > 0)
            std::memmove(target, retained.data + keepFrom, keptOfRetained);
        if (caller.used > 0)
            std::memcpy(target + keptOfRetained, caller.data, caller.used);
        // Position is now counted from the first byte kept. With 100 bytes retained and keepFrom =
        // 90, position 95 becomes 5; position 4 in the caller's block becomes 14, behind the 10
        // bytes kept.
        if (current == &retained)
            position -= keepFrom;
        else
            position += keptOfRetained;
    }

    if (target != retained.data) {
        delete[] retained.data;
        retained.data = target;
        retained.capacity = static_cast<Uint32>(needed);
    }
    retained.used = static_cast<Uint32>(needed);
    current = &retained;
    if (markBlock != nullptr) {
        markBlock = &retained;
        markPosition = 0;
    }
    // These bytes are in the retained block now; left in place, available() would count them
    // twice.
    caller.used = 0;
    return true;
}

// Leaves current and position alone, so reading must already stand in the retained block, where
// compact() and dropCaller() put it.
void DcmBlockBuffer::attach(Uint8* data, Uint32 length)
{
    caller.data = data;
    caller.capacity = length;
    caller.used = length;
}

void DcmBlockBuffer::setOutput(Uint8* data, Uint32 capacity)
{
    caller.data = data;
    caller.capacity = capacity;
    caller.used = 0;
    current = &caller;
    position = 0;
}

// Copies only what fits and returns that count; the rest of the source is left to the caller.
Uint32 DcmBlockBuffer::write(const void* source, Uint32 n)
{
    const Uint32 copied = n < room() ? n : room();
    if (copied > 0) {
        std::memcpy(caller.data + caller.used, source, copied);
        caller.used += copied;
    }
    return copied;
}

void DcmBlockBuffer::take(void*& data, Uint32& length)
{
    data = caller.data;
    length = caller.used;
    // The block stays set, so a further write would start again at its first byte.
    caller.used = 0;
}

void DcmBlockBuffer::dropCaller()
{
    caller.data = nullptr;
    caller.capacity = 0;
    caller.used = 0;
    // Unread bytes of the dropped block are given up: reading moves to the end of the retained
    // block, not back into bytes already read.
    if (current == &caller) {
        current = &retained;
        position = retained.used;
    }
    if (markBlock == &caller)
        clearMark();
}
