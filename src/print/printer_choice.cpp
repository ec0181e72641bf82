/*
 * Keeps one high-resolution QPrinter, created on first use in a function-local static, so the
 * choice outlasts each report until it is released.
 */
#include "print/printer_choice.h"

#include <QPrinter>
#include <memory>

namespace corvane::print {

namespace {
std::unique_ptr<QPrinter>& choice() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}
}  // namespace

QPrinter& chosenPrinter() {
    if (!choice()) choice() = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *choice();
}

bool hasPrinterChoice() {
    return choice() != nullptr;
}

void releasePrinterChoice() {
    choice().reset();
}

}  // namespace corvane::print
