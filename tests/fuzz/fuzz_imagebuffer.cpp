// SPDX-License-Identifier: MIT
// The image store against a plain map, over identifiers of every character. Each line is one call:
//   add W H P ID     add(ID, W x H, pixmap P: 0 none, 1 null, 2 and 3 two images)
//   size TEXT        size(TEXT): a bare identifier, or a URL's text whose rest is percent-decoded
//   remove TEXT      remove(TEXT): bare identifiers only
//   url ID           toUrl(ID), and what its text and an Image's request find again
//   pixmap TEXT      the provider's requestPixmap(TEXT), whose key is TEXT percent-decoded
// Every add and url line also checks that the identifier survives its own URL.
#include "fuzzinput.h"

#include <imagebuffer.h>

#include <QtGui/qpixmap.h>
#include <QtQml/qqmlengine.h>
#include <QtQuick/qquickimageprovider.h>

#include <cctype>
#include <cstdlib>
#include <map>

namespace {

const QString prefix = QStringLiteral("image://native_utils_image/");

struct Entry
{
    QSize size;
    qint64 cacheKey;
};

struct Fixture
{
    QQmlEngine engine;
    QQuickImageProvider *provider = nullptr;
    QPixmap pixmaps[3];
    // What the store should hold: the model, over every input, as the store is the process's.
    std::map<QString, Entry> model;
};

Fixture *fixture = nullptr;

// The key that a URL's text stands for, written apart from the module's code: its UTF-8 bytes
// with each %XX (hex, either case) replaced by that byte.
QString percentDecoded(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '%' && i + 2 < utf8.size() && std::isxdigit(uchar(utf8[i + 1]))
            && std::isxdigit(uchar(utf8[i + 2]))) {
            bytes += char(utf8.mid(i + 1, 2).toUInt(nullptr, 16));
            i += 2;
        } else {
            bytes += utf8[i];
        }
    }
    return QString::fromUtf8(bytes);
}

// The key that text names in size(): a URL's text decoded past the prefix (a scheme and host in
// any case), any other exact.
QString sizeKey(const QString &text)
{
    return text.startsWith(prefix, Qt::CaseInsensitive) ? percentDecoded(text.sliced(prefix.size())) : text;
}

// What Qt Quick's pixmap cache hands the provider for an image URL.
QString requestedId(const QUrl &url)
{
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
}

std::optional<Entry> modelled(const QString &key)
{
    const auto it = fixture->model.find(key);
    return it == fixture->model.end() ? std::nullopt : std::optional(it->second);
}

QByteArray describe(const std::optional<Entry> &entry)
{
    if (!entry)
        return "no entry";
    return QByteArray::number(entry->size.width()) + " x " + QByteArray::number(entry->size.height())
        + " pixmap " + QByteArray::number(entry->cacheKey);
}

void checkSize(const QByteArray &line, const QString &text, const QString &key)
{
    const std::optional<Entry> expected = modelled(key);
    const QSize size = ImageBuffer::get()->size(text);
    if (size != (expected ? expected->size : QSize()))
        FuzzInput::fail(line, "size(" + FuzzInput::escape(text) + ") is " + QByteArray::number(size.width()) + " x "
                        + QByteArray::number(size.height()) + ", the map has " + describe(expected)
                        + " under " + FuzzInput::escape(key));
}

void checkServed(const QByteArray &line, const QString &id, const QString &key)
{
    const std::optional<Entry> expected = modelled(key);
    QSize size(-2, -2);
    const QPixmap pixmap = fixture->provider->requestPixmap(id, &size, QSize(7, 7));
    const bool right = expected ? size == expected->size && pixmap.cacheKey() == expected->cacheKey
                                : !size.isValid() && pixmap.isNull();
    if (!right)
        FuzzInput::fail(line, "requestPixmap(" + FuzzInput::escape(id) + ") serves " + QByteArray::number(size.width())
                        + " x " + QByteArray::number(size.height()) + " pixmap "
                        + QByteArray::number(pixmap.cacheKey()) + ", the map has " + describe(expected)
                        + " under " + FuzzInput::escape(key));
}

// The identifier comes back from its URL: as a URL's text to size(), and as the request of an
// Image given the URL to the provider.
void checkRoundTrip(const QByteArray &line, const QString &id, const QUrl &url)
{
    if (url != ImageBuffer::get()->toUrl(id))
        FuzzInput::fail(line, "add's URL " + url.toEncoded() + " is not toUrl's");
    if (url.scheme() != u"image" || url.host() != u"native_utils_image")
        FuzzInput::fail(line, "the URL " + url.toEncoded() + " names another provider");
    const QString text = url.toString();
    if (!text.startsWith(prefix) || percentDecoded(text.sliced(prefix.size())) != id)
        FuzzInput::fail(line, "the URL's text " + FuzzInput::escape(text) + " does not decode to the identifier");
    if (percentDecoded(requestedId(url)) != id)
        FuzzInput::fail(line, "an Image would request " + FuzzInput::escape(requestedId(url))
                        + ", which does not decode to the identifier");
    checkSize(line, text, id);
    checkServed(line, requestedId(url), id);
}

void run(const QByteArray &line)
{
    ImageBuffer *buffer = ImageBuffer::get();
    const auto [op, rest] = FuzzInput::splitFirst(line);
    if (op == "add") {
        const QByteArrayList words = rest.split(' ');
        if (words.size() < 4)
            return;
        const auto width = FuzzInput::integer(words[0]);
        const auto height = FuzzInput::integer(words[1]);
        const auto which = FuzzInput::integer(words[2]);
        if (!width || !height || !which || *which < 0 || *which > 3)
            return;
        const QSize size{int(*width), int(*height)};
        const QString id = FuzzInput::unescape(words.mid(3).join(' '));
        const QPixmap *pixmap = *which == 0 ? nullptr : &fixture->pixmaps[*which - 1];
        const QUrl url = buffer->add(id, size, pixmap);
        fixture->model[id] = {size, pixmap ? pixmap->cacheKey() : QPixmap().cacheKey()};
        checkRoundTrip(line, id, url);
    } else if (op == "size") {
        const QString text = FuzzInput::unescape(rest);
        checkSize(line, text, sizeKey(text));
    } else if (op == "remove") {
        const QString id = FuzzInput::unescape(rest);
        buffer->remove(id);
        fixture->model.erase(id);
        checkSize(line, id, sizeKey(id));
    } else if (op == "url") {
        const QString id = FuzzInput::unescape(rest);
        checkRoundTrip(line, id, buffer->toUrl(id));
    } else if (op == "pixmap") {
        const QString id = FuzzInput::unescape(rest);
        checkServed(line, id, percentDecoded(id));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FuzzInput::makeApplication(argc, argv);
    fixture = new Fixture;
    // The engine goes before the leak checker looks at the exit: its JavaScript heap hides what
    // it holds from the checker.
    std::atexit([] { delete fixture; });
    ImageBuffer::create(&fixture->engine, nullptr);
    fixture->provider = dynamic_cast<QQuickImageProvider *>(fixture->engine.imageProvider(QStringLiteral("native_utils_image")));
    fixture->pixmaps[1] = QPixmap(1, 1);
    fixture->pixmaps[1].fill(Qt::red);
    fixture->pixmaps[2] = QPixmap(3, 2);
    fixture->pixmaps[2].fill(Qt::blue);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each input starts from an empty store.
    for (const auto &[id, entry] : fixture->model)
        ImageBuffer::get()->remove(id);
    fixture->model.clear();
    for (const QByteArray &line : FuzzInput::lines(data, size))
        run(line);
    return 0;
}
