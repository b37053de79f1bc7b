// SPDX-License-Identifier: MIT
// The rounded mask over sizes from 0 to 65,535 and any double radius. Each line is a window's
// size and radii for it, in any order, as C reads doubles (nan, inf, 0x1p-1074):
//   W H RADIUS...
// For each radius the mask stays in the window (or is the one pixel outside it that hides it all),
// is the whole window below a radius of 1, leaves the window's mask as it was for a radius that is
// not finite and, where Qt can build it whole, is the plain union of two bands and four QRegion
// ellipses cut to the window. While the corners are quarter circles (a radius up to half the
// shorter side; past it their ellipses overlap and their union may grow), the mask is the same
// mirrored left to right and top to bottom, and it never grows as the radius grows, each to a
// pixel: Qt's ellipse regions are not symmetric, and a corner's diameter (the doubled radius
// truncated) may turn odd while the bands' inset (the radius truncated) stays. libFuzzer's
// -timeout bounds each input, and so each call.
#include "fuzzinput.h"

#include <windowutils.h>

#include <QtGui/qregion.h>
#include <QtQuick/qquickwindow.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QQuickWindow *window = nullptr;

const QRegion hidden(-1, -1, 1, 1);

QRegion mirrored(const QRegion &region, const QSize &size, Qt::Orientation orientation)
{
    QRegion result;
    for (const QRect &rect : region) {
        if (orientation == Qt::Horizontal)
            result += QRect(size.width() - rect.x() - rect.width(), rect.y(), rect.width(), rect.height());
        else
            result += QRect(rect.x(), size.height() - rect.y() - rect.height(), rect.width(), rect.height());
    }
    return result;
}

// The mask as the plain construction gives it: two bands and four ellipse regions that Qt scans
// whole, cut to the window; the hiding pixel where nothing is left. Only for radii whose squares
// Qt can scan in a moment.
constexpr double plainLimit = 4096;
QRegion plainMask(const QSize &size, double radius)
{
    const int r = int(radius);
    const int d = int(radius * 2);
    const QRect bounds(QPoint(0, 0), size);
    QRegion region;
    region += bounds.adjusted(r, 0, -r, 0);
    region += bounds.adjusted(0, r, 0, -r);
    for (const QPoint &corner : {QPoint(0, 0), QPoint(size.width() - d, 0), QPoint(size.width() - d, size.height() - d),
                                 QPoint(0, size.height() - d)})
        region += QRegion(QRect(corner, QSize(d, d)), QRegion::Ellipse);
    region &= bounds;
    return region.isEmpty() ? hidden : region;
}

// The region grown by a pixel each way.
QRegion grown(const QRegion &region)
{
    QRegion result = region;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy)
            result += region.translated(dx, dy);
    }
    return result;
}

// Whether each region lies within a pixel of the other.
bool withinAPixel(const QRegion &a, const QRegion &b)
{
    return a.subtracted(grown(b)).isEmpty() && b.subtracted(grown(a)).isEmpty();
}

std::optional<double> real(const QByteArray &word)
{
    char *end = nullptr;
    const double value = std::strtod(word.constData(), &end);
    if (word.isEmpty() || end != word.constData() + word.size())
        return std::nullopt;
    return value;
}

QByteArray describe(double radius)
{
    return "radius " + QByteArray::number(radius, 'g', 17);
}

// The mask for the radius, checked on its own; the hiding pixel as an empty region.
QRegion checkedMask(const QByteArray &line, const QSize &size, double radius)
{
    const QRegion before = window->mask();
    WindowUtils::get()->setRadius(window, radius);
    const QRegion mask = window->mask();
    if (!std::isfinite(radius)) {
        if (mask != before)
            FuzzInput::fail(line, describe(radius) + " changed the mask");
        return {};
    }
    const QRect bounds(QPoint(0, 0), size);
    if (bounds.isEmpty()) {
        if (!mask.isEmpty())
            FuzzInput::fail(line, describe(radius) + ": a window of no area got a mask");
        return {};
    }
    if (std::abs(radius) <= plainLimit && mask != plainMask(size, radius))
        FuzzInput::fail(line, describe(radius) + " is not the union of the bands and ellipses");
    if (mask == hidden) {
        if (radius < 1)
            FuzzInput::fail(line, describe(radius) + " hides the window");
        return {};
    }
    if (mask.isEmpty())
        FuzzInput::fail(line, describe(radius) + " gives no mask, which shows the whole window");
    if (!mask.subtracted(bounds).isEmpty())
        FuzzInput::fail(line, describe(radius) + " reaches outside the window");
    if (radius < 1 && mask != QRegion(bounds))
        FuzzInput::fail(line, describe(radius) + " is not the whole window");
    const bool quarterCircles = radius <= std::min(size.width(), size.height()) / 2.0;
    if (quarterCircles && !withinAPixel(mirrored(mask, size, Qt::Horizontal), mask))
        FuzzInput::fail(line, describe(radius) + " is not the same mirrored left to right");
    if (quarterCircles && !withinAPixel(mirrored(mask, size, Qt::Vertical), mask))
        FuzzInput::fail(line, describe(radius) + " is not the same mirrored top to bottom");
    return mask;
}

void run(const QByteArray &line)
{
    const QByteArrayList words = line.split(' ');
    if (words.size() < 3)
        return;
    const auto width = FuzzInput::integer(words[0]);
    const auto height = FuzzInput::integer(words[1]);
    if (!width || !height || *width < 0 || *height < 0 || *width > 65535 || *height > 65535)
        return;
    const QSize size{int(*width), int(*height)};
    std::vector<double> radii;
    for (const QByteArray &word : words.mid(2)) {
        if (const auto radius = real(word))
            radii.push_back(*radius);
    }
    window->setMask({});
    window->resize(size);
    if (window->geometry().size() != size)
        FuzzInput::fail(line, "the window did not take the size");
    std::vector<std::pair<double, QRegion>> masks;
    for (double radius : radii) {
        QRegion mask = checkedMask(line, size, radius);
        if (std::isfinite(radius) && radius <= std::min(size.width(), size.height()) / 2.0)
            masks.emplace_back(radius, std::move(mask));
    }
    std::stable_sort(masks.begin(), masks.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 1; i < masks.size(); ++i) {
        const auto &[smaller, smallerMask] = masks[i - 1];
        const auto &[larger, largerMask] = masks[i];
        if (!largerMask.subtracted(grown(smallerMask)).isEmpty())
            FuzzInput::fail(line, describe(larger) + " covers pixels that " + describe(smaller) + " leaves out");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FuzzInput::makeApplication(argc, argv);
    // Never shown: the mask is the window's property alone.
    window = new QQuickWindow;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const QByteArray &line : FuzzInput::lines(data, size))
        run(line);
    return 0;
}
