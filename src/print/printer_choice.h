#pragma once
#include <QString>

class QPrinter;

namespace corvane::print {

// The printer and device settings chosen during a run, shared by every report of the
// module. Created on first use with the system's default printer.
QPrinter& chosenPrinter();
bool hasPrinterChoice();
// Forgets the choice and its settings; the next use starts again from the default printer.
// The system's printer list is left alone.
void releasePrinterChoice();

}  // namespace corvane::print
