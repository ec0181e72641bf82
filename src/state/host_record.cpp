/*
 * Keeps the module's own copy of the host record and reads and writes its slots. Slot texts pass
 * through gbk encode and decode behind a length byte. The user name is shared by reference count:
 * building from a record takes a reference, assignment takes the new reference before giving the
 * old one back, and release or destruction gives it back. hostRecord() holds the single record the
 * module reads, and applyModuleRights copies the module rights slot over the rights slot.
 */
#include "state/host_record.h"

#include <cstring>

#include "platform/db/gbk.h"

namespace corvane::state {

// s[0] is the length (0 to 255), and decoding starts at s + 1, so any bytes past that length are
// never read.
QString slotText(const Tdll_para& p, Slot slot) {
    const unsigned char* s = p.slot[static_cast<int>(slot)];
    return gbk::decode(reinterpret_cast<const char*>(s + 1), s[0]);
}

void setSlotText(Tdll_para& p, Slot slot, const QString& text) {
    // The text is cut twice: by gbk::truncate before encoding, and by setSlotBytes, which caps the
    // encoded bytes at 255.
    const QByteArray bytes = gbk::encode(gbk::truncate(text, kSlotSize - 1));
    setSlotBytes(p, slot, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString countedText(const char* text) {
    if (!text) return {};
    // countedSize stops at the terminator and at 1024 bytes, whatever length the header claims.
    return gbk::decode(text, static_cast<int>(countedSize(text)));
}

HostRecord::HostRecord() {
    // All zero bytes make every slot length 0 and user_name null, so every text and the name read
    // as empty.
    std::memset(&p_, 0, sizeof p_);
}

HostRecord::HostRecord(const Tdll_para& p) {
    std::memcpy(&p_, &p, sizeof p_);
    // The memcpy copies only the pointer, so this reference is what makes the copy a co-owner; a
    // constant with a negative count is left as it is.
    countedAddRef(p_.user_name);
}

HostRecord::HostRecord(const HostRecord& other) : HostRecord(other.p_) {}

HostRecord& HostRecord::operator=(const Tdll_para& p) {
    // Assigning a record to itself would add and then drop the same reference, so it returns
    // early.
    if (&p == &p_) return *this;
    // Take the new reference before giving the old one back: both may be the same text.
    const char* old = p_.user_name;
    countedAddRef(p.user_name);
    std::memcpy(&p_, &p, sizeof p_);
    countedRelease(old);
    return *this;
}

HostRecord& HostRecord::operator=(const HostRecord& other) {
    return *this = other.p_;
}

HostRecord::~HostRecord() {
    release();
}

void HostRecord::release() {
    countedRelease(p_.user_name);
    // Nulled so that the destructor, running after a release, gives nothing back a second time.
    p_.user_name = nullptr;
}

HostRecord& hostRecord() {
    // Built empty on the first call and destroyed at exit, which gives back whatever name it still
    // holds.
    static HostRecord record;
    return record;
}

void applyModuleRights(HostRecord& record) {
    const QString moduleRights = record.module_rights();
    qsizetype from = 0, to = moduleRights.size();
    // Characters at or below 0x20, and 0x7f, count as blank; a text such as " \t " leaves from ==
    // to and changes nothing.
    auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f; };
    while (from < to && blank(moduleRights[from])) ++from;
    while (to > from && blank(moduleRights[to - 1])) --to;
    if (from == to) return;
    Tdll_para raw = record.raw();
    // The whole 256-byte slot is copied, length byte included, so rights receives the untrimmed
    // module text; the assignment back then adds and drops a reference on the same name pointer.
    std::memcpy(raw.slot[static_cast<int>(Slot::rights)],
                raw.slot[static_cast<int>(Slot::module_rights)], kSlotSize);
    record = raw;
}

}  // namespace corvane::state
