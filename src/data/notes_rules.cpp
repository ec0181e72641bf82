// The standard notes: a stored note text appended to the contract's notes or terms.
#include "data/data_module.h"

namespace corvane {

void DataModule::btnote1Click() {
    appendNote(QStringLiteral("comments"));
}

void DataModule::btnote3Click() {
    appendNote(QStringLiteral("general_terms"));
}

void DataModule::appendNote(const QString& field) {
    if (!qrNotes.active() || qrNotes.isEmpty()) return;
    if (!tbA.active() || tbA.isEmpty()) return;
    // Refused without a word under the input lock.
    tbA.edit();
    // Directly after the old text, nothing in between.
    tbA.setValue(field,
                 tbA.value(field).toString() + qrNotes.value(QStringLiteral("note")).toString());
}

}  // namespace corvane
