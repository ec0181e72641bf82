/*
 * Holds the one module-wide run state; a new run resets only some fields, and the others carry
 * over from the previous run.
 */
#include "state/main_state.h"

namespace corvane::state {

TMain_state& mainState() {
    static TMain_state state;
    return state;
}

void prInitialglobalVar(TMain_state& state) {
    state.new_contract_pending = 0;
    state.key_list_ready = 0;
    state.next_sequence = 10;
    state.default_description.clear();
    state.view_history = 0;
    state.date_target = 0;
}

}  // namespace corvane::state
