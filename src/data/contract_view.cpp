/*
 * Maps each window caption to its label's control name.
 */
#include "data/contract_view.h"

#include <QtGlobal>

namespace corvane {

QString captionName(Caption caption) {
    switch (caption) {
        case Caption::lbSaler:
            return QStringLiteral("lbSaler");
        case Caption::LbInputer:
            return QStringLiteral("LbInputer");
        case Caption::lbManagerSign:
            return QStringLiteral("lbManagerSign");
        case Caption::lbCheckerSign:
            return QStringLiteral("lbCheckerSign");
        case Caption::lbGmanagerSign:
            return QStringLiteral("lbGmanagerSign");
        case Caption::lbChairmanSign:
            return QStringLiteral("lbChairmanSign");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int, and it ends
    // the program rather than return a name.
    qFatal("captionName: caption %d is not one of the window's", int(caption));
}

}  // namespace corvane
