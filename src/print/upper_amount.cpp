#include "print/upper_amount.h"

#include <cstdint>
#include <optional>

#include "platform/money/money.h"
#include "platform/report/format.h"

namespace corvane::print {

namespace {

constexpr char16_t kDigits[] = u"零壹贰叁肆伍陆柒捌玖";
// Fourteen positions from the thousands of 亿 down to the fen.
constexpr char16_t kUnits[] = u"仟佰拾亿仟佰拾万仟佰拾元角分";
constexpr int kPositions = 14;
constexpr int kYiPos = 3, kWanPos = 7, kYuanPos = 11, kFenPos = 13;
// The largest amount the positions can hold, in fen.
constexpr std::int64_t kMaxFen = 99'999'999'999'999;

QString wording(std::int64_t fen) {
    int digits[kPositions];
    for (int i = kPositions - 1; i >= 0; --i) {
        digits[i] = int(fen % 10);
        fen /= 10;
    }
    QString out;
    bool started = false;
    bool zeroOwed = false;
    for (int i = 0; i < kPositions; ++i) {
        const int d = digits[i];
        if (d != 0) {
            if (zeroOwed) out += kDigits[0];
            out += kDigits[d];
            out += kUnits[i];
            zeroOwed = false;
            if (i <= kYuanPos) started = true;
        } else if (i == kWanPos) {
            // 万 stands only behind a digit of its own group: 100,000,001 is 壹亿零壹元整,
            // the empty 万 group a gap like any other.
            const bool groupHasDigit = digits[4] || digits[5] || digits[6];
            if (groupHasDigit) {
                out += kUnits[i];
                zeroOwed = false;
            } else if (started) {
                zeroOwed = true;
            }
        } else if (i == kYiPos || i == kYuanPos) {
            if (started) {
                out += kUnits[i];
                zeroOwed = false;
            }
        } else if (i == kFenPos) {
            out += u'整';
        } else if (started) {
            zeroOwed = true;
        }
    }
    return out;
}

}  // namespace

QString fUpperAmount(double amount) {
    // The fen the printed figures name as well (money::fen), however the binary value lies.
    const std::optional<qint64> fen = money::fen(amount);
    if (!fen || *fen > kMaxFen || *fen < -kMaxFen)
        return report::formatNumber(amount, QStringLiteral("0.00"));
    if (*fen < 0) return QStringLiteral("负") + wording(-*fen);
    return wording(*fen);
}

}  // namespace corvane::print
