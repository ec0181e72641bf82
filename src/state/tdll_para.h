#pragma once
// The record the MIS host hands to dllmain, laid out byte for byte as the host builds it.
// Header only and free of Qt, so the stand-in host and the export tests fill the very same
// bytes the module reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace corvane::state {

constexpr int kSlotCount = 28;
constexpr int kSlotSize = 256;

// Slot numbers of the fields the module reads; every other slot is reserved and is carried
// over untouched.
enum class Slot : int {
    user_code = 0,
    user_depart = 2,
    server_name = 4,
    db_user = 5,
    db_password = 6,
    db_order = 7,
    db_order_history = 8,
    db_pubdict = 9,
    db_miskernel = 11,
    rights = 15,
    module_rights = 16,
    scope = 17,
    scope_code = 18,
    op_type = 19,
    saler_depart = 20,
    host_name = 21,
};

// 28 length-prefixed texts (byte 0 = length, bytes 1..255 = code page 936 characters, bytes
// past the length are ignored), then the user name as a reference to a host counted text.
struct Tdll_para {
    unsigned char slot[kSlotCount][kSlotSize];
    const char* user_name;
};

static_assert(offsetof(Tdll_para, user_name) == 7168, "user_name must follow the 28 slots");
static_assert(sizeof(Tdll_para) == 7168 + sizeof(void*), "no padding after user_name");
static_assert(sizeof(void*) != 4 || sizeof(Tdll_para) == 7172, "the host's 32-bit record");

// Counted text: one malloc block holding a 32-bit reference count, a 32-bit character
// count, the characters and a zero byte. The reference points at the first character. A
// negative reference count marks a constant that is never counted nor freed; a null
// reference is the empty text.
struct CountedTextHeader {
    std::int32_t refCount;
    std::int32_t length;
};
static_assert(sizeof(CountedTextHeader) == 8);

inline CountedTextHeader* countedHeader(const char* text) {
    return reinterpret_cast<CountedTextHeader*>(const_cast<char*>(text) -
                                                sizeof(CountedTextHeader));
}

// The character count as the host wrote it: not to be trusted for reading (see countedSize).
inline std::int32_t countedLength(const char* text) {
    return text ? countedHeader(text)->length : 0;
}

// No user name is longer than this; a count beyond it is a broken record.
constexpr std::size_t kCountedTextCap = 1024;

// Bytes of a counted text that are safe to read: its count, but never past the terminator
// the host's runtime always writes, nor past the cap. A host that sends a count larger than
// its text cannot make the module read beyond the block.
inline std::size_t countedSize(const char* text) {
    const std::int32_t length = countedLength(text);
    if (length <= 0) return 0;
    const std::size_t limit = static_cast<std::size_t>(length) < kCountedTextCap
                                  ? static_cast<std::size_t>(length)
                                  : kCountedTextCap;
    return strnlen(text, limit);
}

inline std::int32_t countedRefCount(const char* text) {
    return text ? countedHeader(text)->refCount : 0;
}

// A new text with one reference (refCount = -1 makes a constant that is never freed).
inline const char* countedNew(const char* bytes, std::int32_t length, std::int32_t refCount = 1) {
    if (length <= 0) return nullptr;
    auto* block = static_cast<char*>(std::malloc(sizeof(CountedTextHeader) + length + 1));
    if (!block) return nullptr;
    auto* h = reinterpret_cast<CountedTextHeader*>(block);
    h->refCount = refCount;
    h->length = length;
    char* chars = block + sizeof(CountedTextHeader);
    std::memcpy(chars, bytes, length);
    chars[length] = '\0';
    return chars;
}

inline const char* countedAddRef(const char* text) {
    if (text && countedHeader(text)->refCount >= 0) ++countedHeader(text)->refCount;
    return text;
}

inline void countedRelease(const char* text) {
    if (!text) return;
    CountedTextHeader* h = countedHeader(text);
    if (h->refCount < 0) return;
    if (--h->refCount == 0) std::free(h);
}

// Writes a slot: length byte, then as many bytes as fit (at most 255).
inline void setSlotBytes(Tdll_para& p, Slot slot, const char* bytes, std::size_t length) {
    unsigned char* s = p.slot[static_cast<int>(slot)];
    if (length > kSlotSize - 1) length = kSlotSize - 1;
    s[0] = static_cast<unsigned char>(length);
    if (length) std::memcpy(s + 1, bytes, length);
}

inline void setSlotBytes(Tdll_para& p, Slot slot, const char* text) {
    setSlotBytes(p, slot, text, std::strlen(text));
}

}  // namespace corvane::state
