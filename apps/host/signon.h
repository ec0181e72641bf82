#pragma once
#include <QString>

#include "state/tdll_para.h"

// A demo user signed on from a profile, and the record the host hands to dllmain for him.
struct Signon {
    QString userCode, userName, userDepart;
    QString rights, moduleRights;
    QString scope, scopeCode, opType, salerDepart;
    QString hostName;
};

// Reads a shipped profile by name ("salesman") or an ini file by path; false when neither.
bool loadProfile(const QString& nameOrPath, Signon& out, QString* error);

struct Databases {
    QString server, user, password;
    QString order = QStringLiteral("ctr_current");
    QString orderHistory = QStringLiteral("ctr_history");
    QString pubdict = QStringLiteral("pubdict");
    QString miskernel = QStringLiteral("miskernel");
};

// The host's record variable: filled fresh for each start, it holds one reference on the
// user name until it is refilled or goes.
class HostRecord {
  public:
    HostRecord();
    ~HostRecord();
    HostRecord(const HostRecord&) = delete;
    HostRecord& operator=(const HostRecord&) = delete;

    void fill(const Signon& s, const Databases& d);
    const corvane::state::Tdll_para* get() const { return &p_; }

  private:
    void set(corvane::state::Slot slot, const QString& text);
    corvane::state::Tdll_para p_;
};
