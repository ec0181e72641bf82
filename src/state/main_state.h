#pragma once
#include <QString>
#include <QVariantMap>
#include <cstdint>

namespace corvane::state {

// The module-wide run state.
struct TMain_state {
    std::int32_t new_contract_pending = 0;
    // 1 while the key list's moves show their contract. Set by the data module only (its
    // showContract and the key list's open and close); a new run resets it.
    std::int32_t key_list_ready = 0;
    bool input_enabled = false;
    std::int32_t saved_sequence = 0;
    std::int32_t next_sequence = 0;
    QString default_description;
    std::int32_t view_history = 0;
    std::int32_t date_target = 0;
    QString can_sign;
    std::int32_t user_sign_password = 0;
    QString key_from;
    QString key_where;
    // Values bound into key_where (:depart2, :scope_code): the scope is data, never pasted
    // into the statement, so it travels beside the clause and is kept with it.
    QVariantMap key_binds;
};

TMain_state& mainState();

// A new run from the host: resets the fields that start fresh and keeps the rest.
void prInitialglobalVar(TMain_state& state = mainState());

}  // namespace corvane::state
