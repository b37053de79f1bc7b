#include <QtCore/qprocess.h>
#include <QtCore/qtemporarydir.h>
#include <QtGui/qimage.h>
#include <QtTest/qtest.h>

// The example host, run as a user would with --snapshot, writes a capture of its window.
class tst_Example : public QObject
{
    Q_OBJECT

private slots:
    void snapshot();
};

void tst_Example::snapshot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("snapshot.png"));
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(QStringLiteral(ZORV_HOST), {QStringLiteral("-I"), QStringLiteral(ZORV_QML_DIR),
                                           QStringLiteral("--snapshot"), file});
    QVERIFY(host.waitForFinished(60000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);

    const QImage image(file);
    QCOMPARE(image.size(), QSize(640, 420));
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7) {
        for (int x = 0; x < image.width() && !varied; x += 7)
            varied = image.pixel(x, y) != first;
    }
    QVERIFY(varied);
}

QTEST_GUILESS_MAIN(tst_Example)
#include "tst_example.moc"
