#pragma once
#include <QString>

#include "state/tdll_para.h"

namespace corvane::state {

// Text of a slot: its length byte, then that many code page 936 bytes.
QString slotText(const Tdll_para& p, Slot slot);
// Writes text into a slot in code page 936, cut to the 255 bytes a slot holds.
void setSlotText(Tdll_para& p, Slot slot, const QString& text);
// The user name a counted-text reference points at; null is the empty name.
QString countedText(const char* text);

// The module's own copy of a host record. Copies share the user name by reference count:
// a copy takes a reference, replacing or destroying a copy gives its reference back.
class HostRecord {
  public:
    HostRecord();
    explicit HostRecord(const Tdll_para& p);  // copies the bytes, takes a reference
    HostRecord(const HostRecord& other);
    HostRecord& operator=(const HostRecord& other);
    HostRecord& operator=(const Tdll_para& p);
    ~HostRecord();

    const Tdll_para& raw() const { return p_; }

    QString text(Slot slot) const { return slotText(p_, slot); }
    void setText(Slot slot, const QString& value) { setSlotText(p_, slot, value); }
    QString userName() const { return countedText(p_.user_name); }
    // Gives the name reference back; the name is empty afterwards.
    void release();

    QString user_code() const { return text(Slot::user_code); }
    QString user_depart() const { return text(Slot::user_depart); }
    QString server_name() const { return text(Slot::server_name); }
    QString db_user() const { return text(Slot::db_user); }
    QString db_password() const { return text(Slot::db_password); }
    QString db_order() const { return text(Slot::db_order); }
    QString db_order_history() const { return text(Slot::db_order_history); }
    QString db_pubdict() const { return text(Slot::db_pubdict); }
    QString db_miskernel() const { return text(Slot::db_miskernel); }
    QString rights() const { return text(Slot::rights); }
    QString module_rights() const { return text(Slot::module_rights); }
    QString scope() const { return text(Slot::scope); }
    QString scope_code() const { return text(Slot::scope_code); }
    QString op_type() const { return text(Slot::op_type); }
    QString saler_depart() const { return text(Slot::saler_depart); }
    QString host_name() const { return text(Slot::host_name); }

  private:
    Tdll_para p_;
};

// The host record of the running module, read by every part of it.
HostRecord& hostRecord();

// A module rights text with anything left after trimming spaces and control characters
// replaces the rights text as sent (untrimmed); otherwise the rights stay as they came.
void applyModuleRights(HostRecord& record);

}  // namespace corvane::state
