#pragma once

#include "store.h"

// The demo company's rows. Each fill empties the tables it writes first, so a demo can be
// made again over an old one.
namespace corvane::seed {

void fillKernel(DbHandle& h);
void fillDictionary(DbHandle& h);
// Export and purchase contracts of the current (history false) or history library.
void fillContracts(DbHandle& h, bool history);
// count more purchase contracts with three lines each, in one transaction.
void fillBulk(DbHandle& h, int count);

}  // namespace corvane::seed
