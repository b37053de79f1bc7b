// SPDX-License-Identifier: MIT
#ifndef FUZZINPUT_H
#define FUZZINPUT_H

// The fuzz targets read their input as lines of words, so that seeds are readable, a dictionary's
// words splice into them and a crash's input says what it did. A line that starts with '#' is a
// comment (the seeds' licence line). In the last word of a line, escapes give any character:
// \\ \n \r \t \s (space), \xHH (a byte of UTF-8) and \u{H...} (a code point).

#include <QtCore/qbytearray.h>
#include <QtCore/qbytearraylist.h>
#include <QtCore/qstring.h>
#include <QtGui/qguiapplication.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace FuzzInput {

// The input's lines, comments left out.
inline QByteArrayList lines(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArrayList kept;
    for (const QByteArray &line : input.split('\n')) {
        if (!line.startsWith('#'))
            kept << line;
    }
    return kept;
}

// The line's first word and the rest after one space.
inline std::pair<QByteArray, QByteArray> splitFirst(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return {line, {}};
    return {line.left(space), line.mid(space + 1)};
}

// The text of an escaped word: raw bytes and escaped ones are UTF-8, which is decoded at the end,
// so any code point can be written and invalid UTF-8 becomes U+FFFD, as in any QString from bytes.
inline QString unescape(const QByteArray &word)
{
    QByteArray utf8;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c != '\\' || i + 1 == word.size()) {
            utf8 += c;
            continue;
        }
        const char kind = word[++i];
        switch (kind) {
        case 'n': utf8 += '\n'; break;
        case 'r': utf8 += '\r'; break;
        case 't': utf8 += '\t'; break;
        case 's': utf8 += ' '; break;
        case 'x': {
            bool ok = false;
            const uint byte = word.mid(i + 1, 2).toUInt(&ok, 16);
            if (ok && i + 2 < word.size()) {
                utf8 += char(byte);
                i += 2;
            } else {
                utf8 += "\\x";
            }
            break;
        }
        case 'u': {
            const qsizetype close = word.indexOf('}', i);
            bool ok = false;
            const uint code = (word.mid(i + 1, 1) == "{" && close > i + 2)
                ? word.mid(i + 2, close - i - 2).toUInt(&ok, 16) : 0;
            if (ok) {
                const char32_t point = char32_t(code);
                utf8 += QString::fromUcs4(&point, 1).toUtf8();
                i = close;
            } else {
                utf8 += "\\u";
            }
            break;
        }
        default: utf8 += kind; break;
        }
    }
    return QString::fromUtf8(utf8);
}

// The text as the inputs write it: escaped where it would not read back the same.
inline QByteArray escape(const QString &text)
{
    QByteArray out;
    for (char32_t c : text.toUcs4()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == ' ')
            out += "\\s";
        else if (c > 0x20 && c < 0x7f)
            out += char(c);
        else
            out += "\\u{" + QByteArray::number(uint(c), 16) + '}';
    }
    return out;
}

// The word as a whole number, or nothing where it is none.
inline std::optional<long long> integer(const QByteArray &word)
{
    bool ok = false;
    const long long value = word.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Makes the run's application, never destroyed (libFuzzer ends the process from its exit
// handlers) and kept, so that the leak checker counts it as reachable.
inline void makeApplication(int *argc, char ***argv)
{
    static QGuiApplication *application = new QGuiApplication(*argc, *argv);
    Q_UNUSED(application);
}

// Reports a broken rule with the line that broke it and ends the run as a crash, so that
// libFuzzer keeps the input.
[[noreturn]] inline void fail(const QByteArray &line, const QByteArray &what)
{
    std::fprintf(stderr, "FAILED at \"%s\": %s\n", line.constData(), what.constData());
    std::abort();
}

} // namespace FuzzInput

#endif
