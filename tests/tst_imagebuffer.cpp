// SPDX-License-Identifier: MIT
#include "testutils.h"

#include <imagebuffer.h>

#include <QtCore/qelapsedtimer.h>
#include <QtCore/qscopeguard.h>
#include <QtCore/qregularexpression.h>
#include <QtGui/qpixmap.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQml/qqmlengine.h>
#include <QtQuick/qquickimageprovider.h>
#include <QtQuick/qquickitem.h>
#include <QtTest/qtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace TestUtils;

class tst_ImageBuffer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void addReplacesUnderOneIdentifier();
    void size_data();
    void size();
    void pixmap_data();
    void pixmap();
    void remove_data();
    void remove();
    void urls();
    void identifierRoundTrips_data();
    void identifierRoundTrips();
    void escapesInUrlText_data();
    void escapesInUrlText();
    void nullPixmapPointer();
    void providerServesSharedPixmap();
    void imageShowsStoredResolution_data();
    void imageShowsStoredResolution();
    void unknownIdentifierFails();
    void providerNeedsImageBufferUse();
    void createTwiceOnOneEngine();
    void enginesShareOneStore();
    void enginesDestroyedInAnyOrder_data();
    void enginesDestroyedInAnyOrder();
    void asynchronousLoadsWhileStoreChanges();
    void readerThreadWhileStoreChanges();

private:
    QStringList added;
    QUrl add(const QString &id, const QSize &size, const QPixmap &pixmap);
};

namespace {

const QString prefix = u"image://native_utils_image/"_s;

QPixmap filled(const QSize &size, const QColor &color)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

} // namespace

QUrl tst_ImageBuffer::add(const QString &id, const QSize &size, const QPixmap &pixmap)
{
    added << id;
    return ImageBuffer::get()->add(id, size, &pixmap);
}

void tst_ImageBuffer::cleanup()
{
    for (const QString &id : std::as_const(added))
        ImageBuffer::get()->remove(id);
    added.clear();
}

void tst_ImageBuffer::addReplacesUnderOneIdentifier()
{
    auto engine = engineUsingImageBuffer();
    const QPixmap second = filled({4, 4}, Qt::blue);
    const QUrl firstUrl = add(u"a"_s, {2, 2}, filled({2, 2}, Qt::red));
    const QUrl secondUrl = add(u"a"_s, {4, 4}, second);
    QCOMPARE(firstUrl, secondUrl);
    QCOMPARE(ImageBuffer::get()->size(u"a"_s), QSize(4, 4));
    QCOMPARE(served(*engine, u"a"_s).cacheKey(), second.cacheKey());
}

void tst_ImageBuffer::size_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QSize>("expected");
    // Every entry holds a 2 x 2 pixmap, so each row also shows that the recorded size wins.
    const QSize recorded(7, 9);
    QTest::newRow("bare identifier") << u"img"_s << u"img"_s << recorded;
    QTest::newRow("full URL text") << u"img"_s << prefix + u"img"_s << recorded;
    QTest::newRow("case differs") << u"img"_s << u"IMG"_s << QSize();
    // A URL's scheme and host are case-insensitive; its path is not.
    QTest::newRow("upper-case scheme") << u"img"_s << u"IMAGE://native_utils_image/img"_s << recorded;
    QTest::newRow("upper-case host") << u"img"_s << u"image://NATIVE_UTILS_IMAGE/img"_s << recorded;
    QTest::newRow("upper-case scheme and host") << u"img"_s << u"IMAGE://NATIVE_UTILS_IMAGE/img"_s << recorded;
    QTest::newRow("mixed-case prefix, path case differs") << u"img"_s << u"Image://Native_Utils_Image/IMG"_s << QSize();
    QTest::newRow("upper-case prefixed identifier, bare") << u"IMAGE://native_utils_image/img"_s
                                                          << u"IMAGE://native_utils_image/img"_s << QSize();
    QTest::newRow("upper-case prefixed identifier, URL") << u"IMAGE://native_utils_image/img"_s
                                                         << prefix + u"IMAGE://native_utils_image/img"_s << recorded;
    QTest::newRow("exactly the prefix") << QString() << prefix << recorded;
    QTest::newRow("empty identifier") << QString() << QString() << recorded;
    QTest::newRow("prefixed identifier, bare") << prefix + u"x"_s << prefix + u"x"_s << QSize();
    QTest::newRow("prefixed identifier, URL") << prefix + u"x"_s << prefix + prefix + u"x"_s << recorded;
    QTest::newRow("unknown") << u"img"_s << u"other"_s << QSize();
}

void tst_ImageBuffer::size()
{
    QFETCH(QString, stored);
    QFETCH(QString, query);
    QFETCH(QSize, expected);
    QCOMPARE(ImageBuffer::get()->size(query), QSize());
    add(stored, {7, 9}, filled({2, 2}, Qt::green));
    QCOMPARE(ImageBuffer::get()->size(query), expected);
}

// The stored pixmap itself, no pixels copied, by the names that size() takes; a null one where
// none is stored under the name.
void tst_ImageBuffer::pixmap_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");
    QTest::newRow("bare identifier") << u"cap 1%"_s << true;
    QTest::newRow("URL text") << ImageBuffer::get()->toUrl(u"cap 1%"_s).toString() << true;
    QTest::newRow("encoded URL") << QString::fromUtf8(ImageBuffer::get()->toUrl(u"cap 1%"_s).toEncoded()) << true;
    QTest::newRow("case differs") << u"CAP 1%"_s << false;
    QTest::newRow("unknown") << u"other"_s << false;
}

void tst_ImageBuffer::pixmap()
{
    QFETCH(QString, query);
    QFETCH(bool, found);
    const QPixmap stored = filled({3, 2}, Qt::magenta);
    add(u"cap 1%"_s, {30, 20}, stored);
    const QPixmap read = ImageBuffer::get()->pixmap(query);
    QCOMPARE(read.cacheKey(), found ? stored.cacheKey() : QPixmap().cacheKey());
}

void tst_ImageBuffer::remove_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<bool>("kept");
    QTest::newRow("bare identifier") << u"img"_s << false;
    QTest::newRow("full URL text") << prefix + u"img"_s << true;
    QTest::newRow("other identifier") << u"other"_s << true;
}

void tst_ImageBuffer::remove()
{
    QFETCH(QString, removed);
    QFETCH(bool, kept);
    ImageBuffer::get()->remove(removed); // on an empty store
    add(u"img"_s, {3, 3}, filled({3, 3}, Qt::red));
    ImageBuffer::get()->remove(removed);
    QCOMPARE(ImageBuffer::get()->size(u"img"_s).isValid(), kept);
}

void tst_ImageBuffer::urls()
{
    ImageBuffer *buffer = ImageBuffer::get();
    QCOMPARE(buffer->toUrl(u"never-stored._~1"_s).toString(), prefix + u"never-stored._~1"_s);
    QCOMPARE(buffer->toUrl(QString()).toString(), prefix);
    QCOMPARE(add(prefix + u"x"_s, {1, 1}, QPixmap()).toString(), prefix + prefix + u"x"_s);
    QCOMPARE(add(u"7"_s, {1, 1}, QPixmap()), buffer->toUrl(u"7"_s));
}

void tst_ImageBuffer::identifierRoundTrips_data()
{
    QTest::addColumn<QString>("id");
    // The URL's text: the identifier after the prefix with each '%' escaped, and what else Qt's
    // tolerant parse escapes; without a '%', the text that earlier releases gave.
    QTest::addColumn<QString>("urlText");
    // Another identifier, stored too, that a URL of the identifier could be mistaken for.
    QTest::addColumn<QString>("lookalike");
    QTest::newRow("digits") << u"1767225600000"_s << prefix + u"1767225600000"_s << QString();
    QTest::newRow("unreserved") << u"Az09-._~"_s << prefix + u"Az09-._~"_s << QString();
    QTest::newRow("space") << u"a b"_s << prefix + u"a b"_s << QString();
    QTest::newRow("tab") << u"tab\tx"_s << prefix + u"tab%09x"_s << QString();
    QTest::newRow("percent") << u"100%"_s << prefix + u"100%25"_s << u"100"_s;
    QTest::newRow("percent before no hex digits") << u"%zz"_s << prefix + u"%25zz"_s << QString();
    QTest::newRow("escaped letter") << u"%41"_s << prefix + u"%2541"_s << u"A"_s;
    QTest::newRow("escaped space") << u"a%20b"_s << prefix + u"a%2520b"_s << u"a b"_s;
    QTest::newRow("escaped percent") << u"%25"_s << prefix + u"%2525"_s << u"%"_s;
    QTest::newRow("escaped slash") << u"a%2Fb"_s << prefix + u"a%252Fb"_s << u"a/b"_s;
    QTest::newRow("escaped UTF-8") << u"%C3%A9"_s << prefix + u"%25C3%25A9"_s << u"\u00e9"_s;
    QTest::newRow("backslash") << u"back\\slash"_s << prefix + u"back%5Cslash"_s << QString();
    QTest::newRow("characters a URL escapes") << u"a\"b<>^`{|}"_s << prefix + u"a%22b%3C%3E%5E%60%7B%7C%7D"_s
                                              << QString();
    QTest::newRow("control characters") << u"\x01\x7f"_s << prefix + u"%01%7F"_s << QString();
    QTest::newRow("hash") << u"a#b"_s << prefix + u"a#b"_s << u"a"_s;
    QTest::newRow("question mark") << u"a?b"_s << prefix + u"a?b"_s << u"a"_s;
    QTest::newRow("query and fragment") << u"a?b#c?d#e"_s << prefix + u"a?b#c?d#e"_s << u"a?b"_s;
    QTest::newRow("slashes") << u"a/b//c/"_s << prefix + u"a/b//c/"_s << QString();
    QTest::newRow("dot segments") << u"x/../y/./z"_s << prefix + u"x/../y/./z"_s << u"y/z"_s;
    QTest::newRow("sub-delimiters") << u"a+b&c=d;e,f!$'()*"_s << prefix + u"a+b&c=d;e,f!$'()*"_s << QString();
    QTest::newRow("brackets, at, colon") << u"[a]@b:c"_s << prefix + u"[a]@b:c"_s << QString();
    QTest::newRow("unicode") << u"\u00e9\u4e2d\U0001f600"_s << prefix + u"\u00e9\u4e2d\U0001f600"_s << QString();
    QTest::newRow("empty") << QString() << prefix << QString();
    QTest::newRow("the prefix itself") << prefix << prefix + prefix << QString();
}

// The URL that add() returns names its entry: for size(), in its text and its encoded form, and
// for an Image, given the URL's text or the url value that QML gets from toUrl().
void tst_ImageBuffer::identifierRoundTrips()
{
    QFETCH(QString, id);
    QFETCH(QString, urlText);
    QFETCH(QString, lookalike);
    auto engine = engineUsingImageBuffer();
    if (!lookalike.isNull())
        add(lookalike, {3, 3}, filled({3, 3}, Qt::red));
    const QUrl url = add(id, {7, 5}, filled({7, 5}, Qt::green));
    QVERIFY(url.isValid());
    QCOMPARE(url.toString(), urlText);
    QCOMPARE(ImageBuffer::get()->toUrl(id), url);
    QCOMPARE(ImageBuffer::get()->size(url.toString()), QSize(7, 5));
    QCOMPARE(ImageBuffer::get()->size(QString::fromUtf8(url.toEncoded())), QSize(7, 5));

    auto byText = loadImage(*engine, url);
    VERIFY_IMAGE_STATUS(byText, imageReady);
    QCOMPARE(byText->property("sourceSize").toSize(), QSize(7, 5));

    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport zorv_native_utils\n"
                      "Image { required property string imageId; cache: false;"
                      " source: ImageBuffer.toUrl(imageId); property size recorded: ImageBuffer.size(source) }",
                      QUrl());
    std::unique_ptr<QObject> byValue(component.createWithInitialProperties({{u"imageId"_s, id}}));
    QVERIFY2(byValue, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitFor([&] { return byValue->property("status").toInt() != imageLoading; }));
    VERIFY_IMAGE_STATUS(byValue, imageReady);
    QCOMPARE(byValue->property("sourceSize").toSize(), QSize(7, 5));
    QCOMPARE(byValue->property("recorded").toSize(), QSize(7, 5));
}

void tst_ImageBuffer::escapesInUrlText_data()
{
    // The URL's text after the prefix, as a caller may write it, and the identifier it names.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::newRow("percent before a letter past F") << u"a%G1"_s << u"a%G1"_s;
    QTest::newRow("percent before a digit and a letter past F") << u"a%1G"_s << u"a%1G"_s;
    QTest::newRow("lower-case hex escape") << u"a%2a"_s << u"a*"_s;
    QTest::newRow("upper-case hex escape") << u"a%2A"_s << u"a*"_s;
    QTest::newRow("percent and one digit at the end") << u"a%2"_s << u"a%2"_s;
    QTest::newRow("percent at the end") << u"a%"_s << u"a%"_s;
    QTest::newRow("escape of a percent at the end") << u"a%25"_s << u"a%"_s;
}

// Only a '%' and two hex digits of either case are an escape; any other '%' is itself, up to the
// text's end, both for size() and for the engine's request, which Qt's URL parsing escapes first.
void tst_ImageBuffer::escapesInUrlText()
{
    QFETCH(QString, text);
    QFETCH(QString, id);
    auto engine = engineUsingImageBuffer();
    add(id, {7, 5}, filled({7, 5}, Qt::green));
    QCOMPARE(ImageBuffer::get()->size(prefix + text), QSize(7, 5));
    auto image = loadImage(*engine, QUrl(prefix + text, QUrl::TolerantMode));
    VERIFY_IMAGE_STATUS(image, imageReady);
    QCOMPARE(image->property("sourceSize").toSize(), QSize(7, 5));
}

void tst_ImageBuffer::nullPixmapPointer()
{
    auto engine = engineUsingImageBuffer();
    added << u"null"_s;
    QCOMPARE(ImageBuffer::get()->add(u"null"_s, {5, 6}, nullptr), ImageBuffer::get()->toUrl(u"null"_s));
    QCOMPARE(ImageBuffer::get()->size(u"null"_s), QSize(5, 6));
    QSize size;
    QVERIFY(served(*engine, u"null"_s, &size).isNull());
    QCOMPARE(size, QSize(5, 6));
}

void tst_ImageBuffer::providerServesSharedPixmap()
{
    auto engine = engineUsingImageBuffer();
    QQuickImageProvider *imageProvider = provider(*engine);
    QVERIFY(imageProvider);
    QCOMPARE(imageProvider->imageType(), QQmlImageProviderBase::Pixmap);
    QVERIFY(!(imageProvider->flags() & QQmlImageProviderBase::ForceAsynchronousImageLoading));

    const QPixmap stored = filled({8, 6}, Qt::darkCyan);
    add(u"p"_s, {80, 60}, stored);
    QSize size;
    const QPixmap pixmap = imageProvider->requestPixmap(u"p"_s, &size, QSize(1, 1));
    QCOMPARE(pixmap.cacheKey(), stored.cacheKey()); // no pixel copied
    QCOMPARE(pixmap.size(), QSize(8, 6));           // the requested size is ignored
    QCOMPARE(size, QSize(80, 60));                  // the recorded size is reported

    QVERIFY(imageProvider->requestPixmap(prefix + u"p"_s, &size, {}).isNull());
    QCOMPARE(size, QSize());
    QVERIFY(imageProvider->requestPixmap(u"unknown"_s, &size, {}).isNull());
    QCOMPARE(size, QSize());
    QCOMPARE(imageProvider->requestPixmap(u"p"_s, nullptr, {}).cacheKey(), stored.cacheKey());
}

void tst_ImageBuffer::imageShowsStoredResolution_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::newRow("no source size") << QByteArray();
    QTest::newRow("smaller source size") << QByteArray("sourceSize: Qt.size(4, 3)");
    QTest::newRow("larger source size") << QByteArray("sourceSize: Qt.size(400, 300)");
}

void tst_ImageBuffer::imageShowsStoredResolution()
{
    QFETCH(QByteArray, extra);
    auto engine = engineUsingImageBuffer();
    const QUrl url = add(u"shown"_s, {40, 30}, filled({40, 30}, Qt::magenta));
    auto image = loadImage(*engine, url, extra);
    VERIFY_IMAGE_STATUS(image, imageReady);
    QCOMPARE(qobject_cast<QQuickItem *>(image.get())->implicitWidth(), 40.0);
    QCOMPARE(qobject_cast<QQuickItem *>(image.get())->implicitHeight(), 30.0);
}

void tst_ImageBuffer::unknownIdentifierFails()
{
    auto engine = engineUsingImageBuffer();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"image://native_utils_image/unknown"_s));
    auto image = loadImage(*engine, ImageBuffer::get()->toUrl(u"unknown"_s));
    VERIFY_IMAGE_STATUS(image, imageError);
}

void tst_ImageBuffer::providerNeedsImageBufferUse()
{
    const QUrl url = add(u"late"_s, {2, 2}, filled({2, 2}, Qt::red));
    QQmlEngine engine;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"image://native_utils_image/late"_s));
    auto image = loadImage(engine, url);
    VERIFY_IMAGE_STATUS(image, imageError);

    QVERIFY(createFromQml(engine, "QtObject { Component.onCompleted: ImageBuffer.init() }"));
    image = loadImage(engine, url);
    VERIFY_IMAGE_STATUS(image, imageReady);
}

void tst_ImageBuffer::createTwiceOnOneEngine()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    QQmlEngine engine;
    QCOMPARE(ImageBuffer::create(&engine, &engine), ImageBuffer::get());
    QCOMPARE(ImageBuffer::create(&engine, &engine), ImageBuffer::get());
    const QPixmap stored = filled({2, 2}, Qt::cyan);
    add(u"twice"_s, {2, 2}, stored);
    QCOMPARE(served(engine, u"twice"_s).cacheKey(), stored.cacheKey());
}

void tst_ImageBuffer::enginesShareOneStore()
{
    auto first = engineUsingImageBuffer();
    auto second = engineUsingImageBuffer();
    const QPixmap stored = filled({3, 3}, Qt::yellow);
    const QUrl url = add(u"shared"_s, {3, 3}, stored);
    for (QQmlEngine *engine : {first.get(), second.get()}) {
        QCOMPARE(served(*engine, u"shared"_s).cacheKey(), stored.cacheKey());
        auto image = loadImage(*engine, url);
        VERIFY_IMAGE_STATUS(image, imageReady);
    }
    ImageBuffer::get()->remove(u"shared"_s);
    for (QQmlEngine *engine : {first.get(), second.get()}) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"image://native_utils_image/shared"_s));
        auto image = loadImage(*engine, url);
        VERIFY_IMAGE_STATUS(image, imageError);
    }
}

void tst_ImageBuffer::enginesDestroyedInAnyOrder_data()
{
    QTest::addColumn<bool>("reverse");
    QTest::newRow("creation order") << false;
    QTest::newRow("reverse order") << true;
}

void tst_ImageBuffer::enginesDestroyedInAnyOrder()
{
    QFETCH(bool, reverse);
    std::vector<std::unique_ptr<QQmlEngine>> engines;
    for (int i = 0; i < 3; ++i)
        engines.push_back(engineUsingImageBuffer());
    const QPixmap stored = filled({2, 2}, Qt::black);
    add(u"kept"_s, {2, 2}, stored);
    if (reverse)
        std::reverse(engines.begin(), engines.end());
    while (!engines.empty()) {
        engines.erase(engines.begin());
        for (const auto &engine : engines)
            QCOMPARE(served(*engine, u"kept"_s).cacheKey(), stored.cacheKey());
    }

    ImageBuffer *buffer = ImageBuffer::get();
    QCOMPARE(buffer->size(u"kept"_s), QSize(2, 2));
    add(u"after"_s, {1, 1}, stored);
    QCOMPARE(buffer->size(u"after"_s), QSize(1, 1));
    QCOMPARE(served(*engineUsingImageBuffer(), u"after"_s).cacheKey(), stored.cacheKey());
}

void tst_ImageBuffer::asynchronousLoadsWhileStoreChanges()
{
    auto engine = engineUsingImageBuffer();
    auto view = createFromQml(*engine, R"(
        Item {
            property int generation: 0
            property int ready: 0
            Repeater {
                model: 16
                Image {
                    asynchronous: true
                    cache: false
                    source: "image://native_utils_image/async" + ((index + generation) % 4)
                    onStatusChanged: if (status === Image.Ready) ++ready
                }
            }
        })");
    QVERIFY(view);
    // Loads of removed entries fail with a warning each; this test is about the threads.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (!text.contains(u"image://native_utils_image/async"_s))
            previous(type, context, text);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });
    for (int i = 0; i < 4; ++i)
        added << u"async%1"_s.arg(i);

    QElapsedTimer timer;
    timer.start();
    int round = 0;
    while (timer.elapsed() < 2000) {
        const QString id = u"async%1"_s.arg(round % 4);
        if (round % 3 == 2) {
            ImageBuffer::get()->remove(id);
        } else {
            const QPixmap pixmap = filled({64, 64}, QColor::fromHsv(round % 360, 200, 200));
            ImageBuffer::get()->add(id, pixmap.size(), &pixmap);
        }
        view->setProperty("generation", ++round);
        QTest::qWait(1);
    }
    QVERIFY(view->property("ready").toInt() > 0);
}

void tst_ImageBuffer::readerThreadWhileStoreChanges()
{
    // A reader as the engine's loader thread is, but in a tight loop, while the GUI thread
    // replaces and removes the same few entries. Each entry's key and pixels are owned by the
    // store alone, so whatever a change frees without the store's lock (the hash's storage, a
    // key, a replaced or removed pixmap) is freed under the reader: the sanitizer lane sees it.
    auto engine = engineUsingImageBuffer();
    QQuickImageProvider *imageProvider = provider(*engine);
    const QStringList ids{u"race0"_s, u"race1"_s, u"race2"_s};
    added << ids;
    const auto ownCopy = [](const QString &id) { return QString(id.constData(), id.size()); };
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    int served = 0;
    int torn = 0;
    std::thread reader([&] {
        for (bool last = false; !last;) {
            last = done.load();
            for (const QString &id : ids) {
                QSize size;
                const QPixmap pixmap = imageProvider->requestPixmap(id, &size, {});
                served += !pixmap.isNull();
                // Every entry records its own size, and a missing one has none.
                torn += pixmap.isNull() ? size.isValid() : pixmap.size() != size;
            }
            started = true;
        }
    });
    while (!started.load())
        std::this_thread::yield();
    for (int round = 0; round < 30000; ++round) {
        const QString &id = ids.at(round % ids.size());
        if (round % 6 >= 3) {
            ImageBuffer::get()->remove(ownCopy(id));
        } else {
            const QPixmap pixmap = filled({1 + round % 7, 1 + round % 5}, Qt::red);
            ImageBuffer::get()->add(ownCopy(id), pixmap.size(), &pixmap);
        }
    }
    for (const QString &id : ids) // the reader's last pass finds all of them
        add(id, {2, 2}, filled({2, 2}, Qt::blue));
    done = true;
    reader.join();
    QCOMPARE(torn, 0);
    QVERIFY(served >= ids.size());
}

QTEST_MAIN(tst_ImageBuffer)
#include "tst_imagebuffer.moc"
