#pragma once
#include <QString>
#include <optional>

#include "platform/db/backend.h"
#include "platform/db/errors.h"
#include "state/host_record.h"

namespace corvane {

// Shown by every command that cannot run while the contract is being edited: the one text.
inline const QString kSaveOrDiscard = db::PendingChangesError::message();

// Which commands the main window offers and whether its input is locked, decided from the
// user's record and the library view. The window only applies it.
struct ControlState {
    // The user passes the manager-signing test (the run state's can_sign "Y").
    bool canSign = false;
    // The user holds the finance-check right.
    bool financeChecker = false;
    // The signer's stored signature number; -1 when the kernel has no row for the user.
    // Only meaningful when canSign.
    int userSignPassword = -1;
    bool showApply = false;
    bool showUpdate = false;
    bool showSign = false;
    QString signHint;
    // The header navigator's new-contract button.
    bool showNewContract = false;
    // A read-only library keeps every contract locked.
    bool inputLocked = true;
};

// Whether the server checks the signer's password in the signing itself (PostgreSQL): the
// module then holds no signature number, the user's own or anybody else's. On the user's own
// SQLite files (and on SQL Server) the client checks it against the number it reads.
bool serverChecksSigner(db::Engine engine);

// storedSignPassword is the user's sign_password in the kernel's user list, or nothing when
// the list has no row for the user.
ControlState fcControlState(const state::HostRecord& record, bool libraryWritable, int viewHistory,
                            std::optional<int> storedSignPassword);

}  // namespace corvane
