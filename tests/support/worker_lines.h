#pragma once
// Reading what a worker process of the load tests prints, a line at a time.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace corvane::test {

// The next line a worker prints, waiting for it at most ms; empty when none came.
inline QString lineFrom(QProcess& p, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!p.canReadLine()) {
        if (clock.elapsed() > ms || !p.waitForReadyRead(ms - int(clock.elapsed()))) {
            if (!p.canReadLine()) return {};
        }
    }
    return QString::fromUtf8(p.readLine()).trimmed();
}

}  // namespace corvane::test
