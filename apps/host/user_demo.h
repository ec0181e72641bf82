#pragma once
#include <QString>

// The demo company a user gets when the host starts without a server (as the menu entry starts
// it): the SQLite files of corvane-db demo in corvane/demo under the user's data folder, made
// on the first start and used as they are after.
namespace userdemo {

// corvane/demo in the XDG data home ($XDG_DATA_HOME, or ~/.local/share).
QString folder();

struct Outcome {
    bool ready = false;  // the folder holds the four databases
    bool made = false;   // and this start made them
    QString message;     // what the user is told: where the demo was made, or why none is there
};

// Makes the demo in folder when none of its databases is there. A whole demo is used as it is;
// part of one is the user's and is never replaced: the message says how to make it again.
Outcome prepare(const QString& folder);

}  // namespace userdemo
