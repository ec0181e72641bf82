#pragma once
#include <QString>

#include "state/host_para.h"

// A demo user signed on from a profile, the databases he works in, and the record the host
// hands to dllmain for him.
using Signon = corvane::state::HostSignOn;
using Databases = corvane::state::HostDatabases;
using HostRecord = corvane::state::HostPara;

// Reads a shipped profile by name ("salesman") or an ini file by path; false when neither.
bool loadProfile(const QString& nameOrPath, Signon& out, QString* error);
