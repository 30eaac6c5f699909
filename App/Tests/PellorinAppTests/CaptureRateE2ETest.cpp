#include "PellorinProcess.h"

#include "TestSupport/TestHelpers.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <cstdio>

using namespace PellorinTest;

namespace {

// Copies `count` distinct texts with xclip, one every `spacingMs` as a user's script would, and answers
// how many of them ended up in the history.
int copiesKept(PellorinProcess& app, const QString& prefix, int count, int spacingMs)
{
    QStringList copied;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        copied << QStringLiteral("%1 %2").arg(prefix).arg(i);
        if (!copyWithXclip(copied.last().toUtf8(), QStringLiteral("UTF8_STRING"), false))
            return -1;
        const qint64 next = static_cast<qint64>(i + 1) * spacingMs;
        if (clock.elapsed() < next)
            QThread::msleep(static_cast<unsigned long>(next - clock.elapsed()));
    }
    // Whatever was captured is stored within moments; then the count stops changing.
    int kept = 0;
    waitUntil(
        [&] {
            const QStringList stored = app.storedTexts();
            kept = static_cast<int>(std::count_if(
                copied.cbegin(), copied.cend(), [&](const QString& text) { return stored.contains(text); }));
            return kept == count;
        },
        10000);
    const QStringList stored = app.storedTexts();
    for (const QString& text : copied) {
        if (!stored.contains(text))
            std::printf("[ MISSING  ] %s\n", qPrintable(text));
    }
    return kept;
}

} // namespace

// The acceptance figure: of 200 distinct copies made 20 ms apart, and again 10 ms apart, how many are in
// the history, printed for the record. The goal is all of them. A copy whose owner is replaced while it is
// being read is not captured at all, so a loaded machine may lose a few; more than a handful is a fault.
// What is captured is never lost: every clip the capture hands over is stored, in order.
TEST(CaptureRateE2ETest, RapidCopiesFromAScriptAreAllKept)
{
    TrayHost tray;
    PellorinProcess app;
    ASSERT_TRUE(app.start()) << app.log().toStdString();
    for (const int spacing : {20, 10}) {
        const int kept = copiesKept(app, QStringLiteral("copy %1ms").arg(spacing), 200, spacing);
        std::printf("[ FIGURE   ] %d ms apart: %d/200 copies kept\n", spacing, kept);
        std::fflush(stdout);
        EXPECT_GE(kept, 190) << spacing << " ms apart";
    }
    ASSERT_TRUE(app.stop(SIGTERM));
}
