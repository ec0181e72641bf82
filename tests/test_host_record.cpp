/*
 * Exercises the module's view of the host's parameter record. The record holds fixed-width slots
 * whose first byte is a length and whose text is code page 936, plus a user name held as a
 * reference-counted host text. The tests also cover the rights override, the reset of the main
 * state, and the connection lines and supplier pattern built from a record. Records start as noise
 * from noisyRecord, so a test passes only when the code reads exactly the counted bytes. User
 * names come from hostText, so each test can watch the reference count as HostRecord objects are
 * copied, assigned and released.
 */
#include <gtest/gtest.h>

#include <QTime>
#include <cstring>
#include <vector>

#include "host/startup.h"
#include "platform/db/gbk.h"
#include "state/host_record.h"
#include "state/main_state.h"

using namespace corvane;
using namespace corvane::host;
using namespace corvane::state;

namespace {

// A record whose every byte is noise, as a host that never clears its buffers sends it.
Tdll_para noisyRecord() {
    // Only the slot array and user_name are set below: the slot bytes are filled with noise first,
    // then each length byte is zeroed.
    Tdll_para p;
    auto* bytes = reinterpret_cast<unsigned char*>(&p);
    for (std::size_t i = 0; i < sizeof p.slot; ++i)
        bytes[i] = static_cast<unsigned char>(0xA1 + i % 77);
    // Every slot starts empty while its content bytes stay noise, which is the state every test
    // below builds on.
    for (int s = 0; s < kSlotCount; ++s) p.slot[s][0] = 0;
    // A null user name is what the HostRecord tests treat as no name at all.
    p.user_name = nullptr;
    return p;
}

// Encodes the text as GBK and wraps it in a counted block with the given reference count. A count
// of -1 marks a constant block that copies must neither count nor free, and the caller releases or
// frees whatever it gets.
const char* hostText(const QString& text, int refCount = 1) {
    const QByteArray b = gbk::encode(text);
    return countedNew(b.constData(), static_cast<std::int32_t>(b.size()), refCount);
}

}  // namespace

// Writes raw bytes after the rights slot's length byte and checks that slotText decodes only the
// counted prefix. Length 0 over "garbage" gives empty text, length 4 over S101xyz gives S101, the
// GBK bytes of a Chinese name decode when the length is their byte count, and 255, the largest
// count one byte holds, reads the whole run.
TEST(HostRecordSlots, DecodesLengthByteAndCodePage936) {
    struct Case {
        const char* what;
        QByteArray bytes;  // slot content after the length byte
        int length;
        QString expected;
    };
    // The GBK byte count, not the character count, is what goes in the length byte for this case.
    const QByteArray chinese = gbk::encode(QStringLiteral("华纺进出口"));
    const QByteArray full(255, 'R');
    const Case cases[] = {
        {"empty, noise after", QByteArray("garbage"), 0, QString()},
        {"only the counted bytes", QByteArray("S101xyz"), 4, QStringLiteral("S101")},
        {"code page 936", chinese + "tail", static_cast<int>(chinese.size()),
         QStringLiteral("华纺进出口")},
        {"full slot", full, 255, QString(255, QLatin1Char('R'))},
    };
    for (const Case& c : cases) {
        Tdll_para p = noisyRecord();
        unsigned char* s = p.slot[static_cast<int>(Slot::rights)];
        // Content is copied from s + 1, so the length byte at index 0 is written only by the next
        // line.
        std::memcpy(s + 1, c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()));
        s[0] = static_cast<unsigned char>(c.length);
        EXPECT_EQ(slotText(p, Slot::rights), c.expected) << c.what;
    }
}

// setSlotText cuts at the slot's width but only on a character boundary. 200 copies of U+534E are
// 400 GBK bytes, two each; 127 characters make 254 bytes and a 128th would not fit, so the length
// byte becomes 254 and decoding returns exactly 127 characters.
TEST(HostRecordSlots, WritingCutsAtSlotWidthWithoutSplittingACharacter) {
    Tdll_para p = noisyRecord();
    setSlotText(p, Slot::user_code, QString(200, QChar(0x534E)));  // 400 bytes in GBK
    EXPECT_EQ(p.slot[0][0], 254);
    EXPECT_EQ(slotText(p, Slot::user_code), QString(127, QChar(0x534E)));

    // A short single-byte text written to another slot after the long one still round-trips on its
    // own.
    setSlotText(p, Slot::scope, QStringLiteral("D"));
    EXPECT_EQ(slotText(p, Slot::scope), QStringLiteral("D"));
}

// Copy construction and assignment must carry every slot byte over, including the noise past each
// length and the slots nothing reads by name, so memcmp compares the whole slot array with the
// source record.
TEST(HostRecordSlots, ReservedSlotsAndAllBytesCarriedOverByCopy) {
    Tdll_para p = noisyRecord();
    setSlotText(p, Slot::user_code, QStringLiteral("S101"));
    HostRecord copy(p);
    HostRecord assigned;
    assigned = copy;
    EXPECT_EQ(std::memcmp(copy.raw().slot, p.slot, sizeof p.slot), 0);
    EXPECT_EQ(std::memcmp(assigned.raw().slot, p.slot, sizeof p.slot), 0);
    EXPECT_EQ(assigned.user_code(), QStringLiteral("S101"));
}

// A null user_name reads as empty text. A block with reference count -1 is read but never counted,
// so copies leave it at -1 and the test frees it itself.
TEST(HostRecordUserName, NullConstantAndCountedTexts) {
    Tdll_para p = noisyRecord();
    {
        HostRecord r(p);
        EXPECT_EQ(r.userName(), QString());
    }

    const char* constant = hostText(QStringLiteral("张伟"), -1);
    p.user_name = constant;
    {
        HostRecord a(p);
        HostRecord b(a);
        EXPECT_EQ(b.userName(), QStringLiteral("张伟"));
        EXPECT_EQ(countedRefCount(constant), -1);
    }
    EXPECT_EQ(countedRefCount(constant), -1);  // never counted, never freed
    // The test owns the constant block, so it frees the allocation that countedHeader gives for
    // it.
    std::free(countedHeader(constant));
}

// hostText starts each block at 1, the host's own reference. Constructing a from p makes it 2, and
// copying to b makes it 3; self-assignment must not drop and retake. Assigning a record with the
// other name gives b's reference on first back (2) and takes one on second (2). release drops a's
// reference (1) and empties its name, and a second release does nothing. Leaving the scope then
// gives back only b's reference on second, so both blocks end at 1.
TEST(HostRecordUserName, ReferenceCountFollowsCopiesAssignmentsAndRelease) {
    Tdll_para p = noisyRecord();
    const char* first = hostText(QStringLiteral("王芳"));
    const char* second = hostText(QStringLiteral("刘洋"));
    p.user_name = first;
    {
        HostRecord a(p);
        EXPECT_EQ(countedRefCount(first), 2);
        HostRecord b = a;
        EXPECT_EQ(countedRefCount(first), 3);
        b = b;  // self-assignment keeps the count
        EXPECT_EQ(countedRefCount(first), 3);

        // Copying the plain record takes no reference; only HostRecord construction and assignment
        // count, as the checks after b = q show.
        Tdll_para q = p;
        q.user_name = second;
        b = q;  // replacing gives the old reference back
        EXPECT_EQ(countedRefCount(first), 2);
        EXPECT_EQ(countedRefCount(second), 2);
        EXPECT_EQ(b.userName(), QStringLiteral("刘洋"));

        a.release();
        EXPECT_EQ(countedRefCount(first), 1);
        EXPECT_EQ(a.userName(), QString());
        a.release();  // a second release must not count again
        EXPECT_EQ(countedRefCount(first), 1);
    }
    // The module's copies are gone; only the host's own references remain.
    EXPECT_EQ(countedRefCount(first), 1);
    EXPECT_EQ(countedRefCount(second), 1);
    // The text is still readable because the host's reference keeps the block.
    EXPECT_EQ(countedText(first), QStringLiteral("王芳"));
    // From a count of 1, each call gives back the last reference.
    countedRelease(first);
    countedRelease(second);
}

// countedText and userName read the shortest of three lengths: the stored count, the bytes before
// the first terminator, and kCountedTextCap; a negative count gives empty text. A count of 200 on
// a two-character name stops at the terminator, 4 over S101abc gives S101, and 3000 'a' bytes give
// kCountedTextCap characters.
TEST(HostRecordUserName, CountIsNotTrustedPastTheTextOrTheCap) {
    // One block as the host's runtime lays it out, with a count the host got wrong and
    // marker bytes after the terminator that a read past it would pick up.
    struct Case {
        const char* what;
        QByteArray text;
        std::int32_t count;
        QString expected;
    };
    const QByteArray name = gbk::encode(QStringLiteral("张伟"));
    const Case cases[] = {
        {"count beyond the terminator", name, 200, QStringLiteral("张伟")},
        {"count far beyond any block", name, 0x7fffffff, QStringLiteral("张伟")},
        {"count shorter than the text", QByteArray("S101abc"), 4, QStringLiteral("S101")},
        {"negative count", name, -5, QString()},
        {"text longer than any name", QByteArray(3000, 'a'), 3000,
         QString(static_cast<qsizetype>(kCountedTextCap), QLatin1Char('a'))},
    };
    for (const Case& c : cases) {
        const QByteArray marker(64, 'X');
        // Layout per case: header, text bytes, terminator, then 64 X marker bytes; any X in a
        // result would mean a read went past the terminator.
        std::vector<char> block(sizeof(CountedTextHeader) + c.text.size() + 1 + marker.size());
        const CountedTextHeader header{1, c.count};
        std::memcpy(block.data(), &header, sizeof header);
        // chars points just past the header, which is where a counted text pointer points.
        char* chars = block.data() + sizeof header;
        std::memcpy(chars, c.text.constData(), static_cast<std::size_t>(c.text.size()));
        chars[c.text.size()] = '\0';
        std::memcpy(chars + c.text.size() + 1, marker.constData(), marker.size());

        // The free function and HostRecord::userName must agree on every case.
        EXPECT_EQ(countedText(chars), c.expected) << c.what;
        Tdll_para p = noisyRecord();
        p.user_name = chars;
        HostRecord r(p);
        EXPECT_EQ(r.userName(), c.expected) << c.what;
        r.release();  // the block is the test's own: give the reference back, never free
    }
}

// applyModuleRights replaces rights with module_rights only when module_rights holds something
// other than blanks and control characters. Empty text, spaces, and the tab, CR, LF and 0x01 mix
// all leave the sent rights; otherwise the replacement is whole and untrimmed, and module_rights
// itself is left unchanged.
TEST(HostRecordRights, ModuleRightsReplaceRightsWhenNotBlank) {
    struct Case {
        QString moduleRights;
        QString expectedRights;
    };
    const QString sent = QStringLiteral("S101SW****SW");
    const Case cases[] = {
        {QString(), sent},
        {QStringLiteral("     "), sent},
        {QStringLiteral(" \t\r\n\x01 "), sent},
        {QStringLiteral("****CR"), QStringLiteral("****CR")},
        // Replaced whole and untrimmed, never merged with the host's rights.
        {QStringLiteral("  **01DW  "), QStringLiteral("  **01DW  ")},
    };
    for (const Case& c : cases) {
        Tdll_para p = noisyRecord();
        setSlotText(p, Slot::rights, sent);
        setSlotText(p, Slot::module_rights, c.moduleRights);
        HostRecord r(p);
        applyModuleRights(r);
        EXPECT_EQ(r.rights(), c.expectedRights) << c.moduleRights.toStdString();
        EXPECT_EQ(r.module_rights(), c.moduleRights);
    }
}

// prInitialglobalVar resets the per-start fields: the pending and ready flags, view_history and
// date_target go to 0, next_sequence goes to 10, and the default description is emptied.
// input_enabled, saved_sequence, the signing fields and the key query's from and where text and
// binds must keep their values.
TEST(MainState, StartResetsOnlyItsFields) {
    TMain_state st;
    st.new_contract_pending = 1;
    st.key_list_ready = 1;
    st.input_enabled = true;
    st.saved_sequence = 30;
    st.next_sequence = 70;
    st.default_description = QStringLiteral("女式针织衫");
    st.view_history = 1;
    st.date_target = 2;
    st.can_sign = QStringLiteral("Y");
    st.user_sign_password = 4711;
    st.key_from = QStringLiteral(" from ordera ");
    st.key_where = QStringLiteral(" where (saler=:scope_code) ");
    st.key_binds = {{QStringLiteral("scope_code"), QStringLiteral("S101")}};

    prInitialglobalVar(st);

    EXPECT_EQ(st.new_contract_pending, 0);
    EXPECT_EQ(st.key_list_ready, 0);
    EXPECT_EQ(st.next_sequence, 10);
    EXPECT_TRUE(st.default_description.isEmpty());
    EXPECT_EQ(st.view_history, 0);
    EXPECT_EQ(st.date_target, 0);

    EXPECT_TRUE(st.input_enabled);
    EXPECT_EQ(st.saved_sequence, 30);
    EXPECT_EQ(st.can_sign, QStringLiteral("Y"));
    EXPECT_EQ(st.user_sign_password, 4711);
    EXPECT_EQ(st.key_from, QStringLiteral(" from ordera "));
    EXPECT_EQ(st.key_where, QStringLiteral(" where (saler=:scope_code) "));
    EXPECT_EQ(st.key_binds.value(QStringLiteral("scope_code")), QStringLiteral("S101"));
}

namespace {

// Fills every slot that connectionParams reads and lets each test choose the host name; all other
// slots keep noisyRecord's zero lengths.
HostRecord connectionRecord(const QString& hostName) {
    Tdll_para p = noisyRecord();
    setSlotText(p, Slot::user_code, QStringLiteral("S101"));
    setSlotText(p, Slot::server_name, QStringLiteral("sqlite:/data/ctr"));
    setSlotText(p, Slot::db_user, QStringLiteral("ctr"));
    setSlotText(p, Slot::db_password, QStringLiteral("secret"));
    setSlotText(p, Slot::db_order, QStringLiteral("ctr_current"));
    setSlotText(p, Slot::db_order_history, QStringLiteral("ctr_history"));
    setSlotText(p, Slot::db_pubdict, QStringLiteral("pubdict"));
    setSlotText(p, Slot::db_miskernel, QStringLiteral("miskernel"));
    setSlotText(p, Slot::host_name, hostName);
    return HostRecord(p);
}

}  // namespace

// Each role gives 24 lines: seven role-specific lines, sixteen shared settings, then BLOB SIZE.
// HOST NAME cuts the host name per role: WORKSTATION-0001 becomes WORKSTATION-0 (13 characters)
// for Ord and OrdPub, and WORKSTAT (8) for MisKer. MisKer also appends the hour and minute of the
// given time, 09:05 for 9:05:42. The dictionary opens read only, and a history argument of 1
// switches Ord to the history database.
TEST(ConnectionParams, LinesInTheClientLayersOrder) {
    const HostRecord r = connectionRecord(QStringLiteral("WORKSTATION-0001"));
    const QTime at(9, 5, 42);
    const QStringList ord = connectionParams(ConnectionRole::Ord, r, 0, at);
    const QStringList pub = connectionParams(ConnectionRole::OrdPub, r, 0, at);
    const QStringList mis = connectionParams(ConnectionRole::MisKer, r, 0, at);

    ASSERT_EQ(ord.size(), 24);
    ASSERT_EQ(pub.size(), 24);
    ASSERT_EQ(mis.size(), 24);
    EXPECT_EQ(ord.mid(0, 7), (QStringList{"HOST NAME=WORKSTATION-0,S101,Ctr5.4", "PASSWORD=secret",
                                          "USER NAME=ctr", "SERVER NAME=sqlite:/data/ctr",
                                          "DATABASE NAME=ctr_current", "APPLICATION NAME=Corvane",
                                          "OPEN MODE=READ/WRITE"}));
    EXPECT_EQ(pub[0], QStringLiteral("HOST NAME=WORKSTATION-0,S101--Ctr--Dict"));
    EXPECT_EQ(pub[4], QStringLiteral("DATABASE NAME=pubdict"));
    EXPECT_EQ(pub[6], QStringLiteral("OPEN MODE=READ ONLY"));
    EXPECT_EQ(mis[0], QStringLiteral("HOST NAME=WORKSTAT,S101,CtrDict,09:05"));
    EXPECT_EQ(mis[4], QStringLiteral("DATABASE NAME=miskernel"));
    EXPECT_EQ(mis[6], QStringLiteral("OPEN MODE=READ/WRITE"));

    EXPECT_EQ(ord[7], QStringLiteral("SCHEMA CACHE SIZE=8"));
    EXPECT_EQ(ord[11], QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"));
    EXPECT_EQ(ord[14], QStringLiteral("MAX QUERY TIME=300"));
    EXPECT_EQ(ord[21], QStringLiteral("TDS PACKET SIZE=4096"));
    // The sixteen lines from index 7 match across roles; only index 23 differs, 64 for MisKer and
    // 32 otherwise.
    EXPECT_EQ(ord.mid(7, 16), pub.mid(7, 16));
    EXPECT_EQ(ord.mid(7, 16), mis.mid(7, 16));
    EXPECT_EQ(ord[23], QStringLiteral("BLOB SIZE=32"));
    EXPECT_EQ(pub[23], QStringLiteral("BLOB SIZE=32"));
    EXPECT_EQ(mis[23], QStringLiteral("BLOB SIZE=64"));

    EXPECT_EQ(connectionParams(ConnectionRole::Ord, r, 1, at)[4],
              QStringLiteral("DATABASE NAME=ctr_history"));
}

// PC7 is shorter than either cut, so it appears whole; 23:59:01 shows as 23:59 with the seconds
// dropped.
TEST(ConnectionParams, ShortHostNameUsedWhole) {
    const HostRecord r = connectionRecord(QStringLiteral("PC7"));
    const QTime at(23, 59, 1);
    EXPECT_EQ(connectionParams(ConnectionRole::Ord, r, 0, at)[0],
              QStringLiteral("HOST NAME=PC7,S101,Ctr5.4"));
    EXPECT_EQ(connectionParams(ConnectionRole::MisKer, r, 0, at)[0],
              QStringLiteral("HOST NAME=PC7,S101,CtrDict,23:59"));
}

// C gives %, matching every supplier. D gives the first two characters of the scope code then %,
// so 0299 becomes 02%. S gives saler_depart then %, so 01 becomes 01%. Any other letter, or an
// empty scope, gives empty text.
TEST(ConnectionParams, SupplierPatternByScope) {
    struct Case {
        const char* scope;
        const char* scopeCode;
        const char* salerDepart;
        QString expected;
    };
    const Case cases[] = {
        {"C", "S101", "01", QStringLiteral("%")},
        {"D", "0299", "01", QStringLiteral("02%")},
        {"S", "S101", "01", QStringLiteral("01%")},
        {"X", "S101", "01", QString()},
        {"", "S101", "01", QString()},
    };
    for (const Case& c : cases) {
        HostRecord r = connectionRecord(QStringLiteral("PC7"));
        r.setText(Slot::scope, QString::fromLatin1(c.scope));
        r.setText(Slot::scope_code, QString::fromLatin1(c.scopeCode));
        r.setText(Slot::saler_depart, QString::fromLatin1(c.salerDepart));
        EXPECT_EQ(supplierPattern(r), c.expected) << c.scope;
    }
}
