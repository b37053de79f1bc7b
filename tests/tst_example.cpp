// SPDX-License-Identifier: MIT
#include <QtCore/qprocess.h>
#include <QtCore/qtemporarydir.h>
#include <QtGui/qcolor.h>
#include <QtGui/qimage.h>
#include <QtTest/qtest.h>

// The example hosts, run as a user would with --snapshot, write a capture of their window,
// which is rounded and shows a capture of itself; given arguments they do not take, they say
// how to call them and fail at once.

namespace {
// Whether the host ended in time. One that did not is stopped with TERM, which its run script
// passes on to what it started (KILL would leave that running), and killed only after that.
bool finishedInTime(QProcess &host, int msecs)
{
    if (host.waitForFinished(msecs))
        return true;
    host.terminate();
    if (!host.waitForFinished(10000))
        host.kill();
    return false;
}
} // namespace

class tst_Example : public QObject
{
    Q_OBJECT

private slots:
    void snapshot_data() { hosts(); }
    void snapshot();
    void wrongArguments_data() { hosts(); }
    void wrongArguments();

private:
    static void hosts();
};

// A row for each host: the program, the arguments it needs, and its window's size.
void tst_Example::hosts()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QSize>("size");
    // The C++ and Python hosts load the module from the build tree's module folder.
    const QStringList importPath{QStringLiteral("-I"), QStringLiteral(ZORV_QML_DIR)};
#ifdef ZORV_HOST
    // Its command, an emulator's before it where cross-built.
    QStringList host = QStringLiteral(ZORV_HOST).split(QLatin1Char('|'));
    const QString program = host.takeFirst();
    QTest::newRow("C++ host") << program << host + importPath << QSize(640, 420);
#endif
#ifdef ZORV_PYTHON_HOST
    QTest::newRow("Python host") << QStringLiteral(ZORV_PYTHON)
                                 << QStringList{QStringLiteral(ZORV_PYTHON_HOST)} + importPath << QSize(480, 320);
#endif
#ifdef ZORV_JAVA_RUN
    // The Java host takes it from the Maven artifacts (arguments split at |), and shows a WebView
    // beside the captures.
    QTest::newRow("Java host") << QStringLiteral(ZORV_JAVA_RUN)
                               << QStringLiteral(ZORV_JAVA_ARGUMENTS).split(QLatin1Char('|')) << QSize(744, 320);
#endif
}

void tst_Example::snapshot()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("snapshot.png"));
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(program, arguments + QStringList{QStringLiteral("--snapshot"), file});
    QVERIFY2(finishedInTime(host, 60000), qPrintable(host.errorString()));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);

    const QImage image(file);
    QCOMPARE(image.size(), size);
    // The background is rounded: the corners show the window's clear colour (transparent,
    // or black where the platform has no alpha), the edge between them the background.
    const QPoint centre(size.width() / 2, size.height() / 2);
    const QColor edge = image.pixelColor(size.width() / 2, 1);
    QCOMPARE(edge.alpha(), 255);
    QVERIFY(image.pixelColor(1, 1) != edge);
    const QPoint bottomRight(size.width() - 2, size.height() - 2);
    QVERIFY(image.pixelColor(bottomRight) != image.pixelColor(centre.x(), bottomRight.y()));
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7) {
        for (int x = 0; x < image.width() && !varied; x += 7)
            varied = image.pixel(x, y) != image.pixel(centre);
    }
    QVERIFY(varied);
}

void tst_Example::wrongArguments()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const QList<QStringList> wrong{
        {QStringLiteral("--snapshot")}, // no file
        {QStringLiteral("--no-such-option")},
        {QStringLiteral("stray")},
    };
    for (const QStringList &extra : wrong) {
        const QByteArray what = extra.join(QLatin1Char(' ')).toUtf8();
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        host.start(program, arguments + extra);
        // Offscreen, a host that took them would run until the timeout.
        QVERIFY2(finishedInTime(host, 30000), what);
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QVERIFY2(host.exitCode() != 0, what);
        // It says how to call it.
        const QByteArray error = host.readAllStandardError();
        QVERIFY2(error.toLower().contains("usage:"), what + ": " + error);
    }
}

QTEST_GUILESS_MAIN(tst_Example)
#include "tst_example.moc"
