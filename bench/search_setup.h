#pragma once
// The conditions of the search cases, set on the search dialog as a user sets them. Shared
// with the test that checks each condition narrows the list, so that a case never measures
// an unfiltered search under a filtered name.
class TfmSearch;

namespace corvane::bench {

enum class Search { Month, ExportNumber, Supplier, NoCondition };

// Clears every condition of the dialog, then gives and ticks the one of kind: the bulk
// contracts' month of input dates (June 2024), export number 26HF-E0001, supplier F0001.
void setSearchCondition(TfmSearch& form, Search kind);

}  // namespace corvane::bench
