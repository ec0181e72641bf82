/*
 * Fails the test on dialog breaches, once when a test calls verify and again from the destructor,
 * with each pass reporting only what is new since the last.
 */
#include "strict_dialogs.h"

#include <gtest/gtest.h>

namespace corvane::test {

StrictDialogs::~StrictDialogs() {
    verify();
}

void StrictDialogs::verify() {
    if (!unansweredExpected_ && unexpected.size() > reportedUnexpected_) {
        ADD_FAILURE() << "prompts nobody expected (call expectUnanswered() if the test means "
                         "them):\n"
                      << unexpected.mid(reportedUnexpected_).join(QLatin1Char('\n')).toStdString();
    }
    // Remembers how many unexpected prompts have been reported, so a later verify names only those
    // that came after.
    reportedUnexpected_ = unexpected.size();
    if (!unusedExpected_ && !allAnswered() && !reportedUnused_) {
        ADD_FAILURE() << "answers nobody used: " << unusedConfirmAnswers() << " confirmation(s), "
                      << unusedModalAnswers()
                      << " modal dialog(s) (call expectUnusedAnswers() if the test means them)";
        reportedUnused_ = true;
    }
}

}  // namespace corvane::test
