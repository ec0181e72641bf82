#pragma once
#include "platform/prompt/scripted_dialogs.h"

namespace corvane::test {

// The scripted dialogs of one test, installed for its lifetime, that fail the test on a
// confirmation or modal dialog nobody expected and on an answer nobody used: a prompt that
// appears or goes missing is a change of behaviour even when the test's own assertions
// look elsewhere. A test that means it says so first.
class StrictDialogs : public prompt::ScopedScriptedDialogs {
  public:
    ~StrictDialogs() override;

    // The test expects prompts that find no answer (they are answered Cancel / Rejected).
    void expectUnanswered() { unansweredExpected_ = true; }
    // The test leaves queued answers unused on purpose.
    void expectUnusedAnswers() { unusedExpected_ = true; }

    // Adds a test failure for each breach found so far; the destructor checks again for what
    // came after.
    void verify();

  private:
    bool unansweredExpected_ = false;
    bool unusedExpected_ = false;
    qsizetype reportedUnexpected_ = 0;
    bool reportedUnused_ = false;
};

}  // namespace corvane::test
