#pragma once

namespace corvane {

// What is taken over from an export line besides its goods data: the purchase price
// ("自动读入外销中收购价") and the goods notes ("自动读入外销中货物备注").
struct ImportOptions {
    bool readPrice = true;
    bool readComment = false;
};

}  // namespace corvane
