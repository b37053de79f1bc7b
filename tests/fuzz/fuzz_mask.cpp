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
#include <climits>
#include <cmath>
#include <variant>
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

// The mask row by row, as the window shows it: one span [left, right) a row, none where the row
// is empty. Built from the region's rectangles, so it costs the window's rows and no more.
struct Rows
{
    std::vector<int> left;
    std::vector<int> right;

    bool empty(int y) const { return left[size_t(y)] >= right[size_t(y)]; }
    int height() const { return int(left.size()); }

    // Whether the span [l, r) lies within a pixel of the spans of rows y - 1 to y + 1. The
    // shape is convex, so the spans of neighbouring rows overlap and their union is one span.
    bool coversWithinAPixel(int y, int l, int r) const
    {
        if (l >= r)
            return true;
        int lo = INT_MAX;
        int hi = INT_MIN;
        for (int row = std::max(0, y - 1); row <= std::min(height() - 1, y + 1); ++row) {
            if (!empty(row)) {
                lo = std::min(lo, left[size_t(row)] - 1);
                hi = std::max(hi, right[size_t(row)] + 1);
            }
        }
        return lo <= l && r <= hi;
    }
};

// The mask's rows, or what keeps it from being one span a row inside the window.
std::variant<Rows, QByteArray> rowsOf(const QRegion &mask, const QSize &size)
{
    Rows rows;
    rows.left.assign(size_t(size.height()), 0);
    rows.right.assign(size_t(size.height()), 0);
    const QRect bounds(QPoint(0, 0), size);
    for (const QRect &rect : mask) {
        if (!bounds.contains(rect))
            return QByteArray("reaches outside the window");
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (!rows.empty(y))
                return "has a gap in row " + QByteArray::number(y);
            rows.left[size_t(y)] = rect.left();
            rows.right[size_t(y)] = rect.right() + 1;
        }
    }
    return rows;
}

// The left end of the mask at a height as the corners' quarter circles and the bands make it.
// A row of pixels may take it from anywhere within a row of its centre and a pixel either way (Qt
// rounds the curve's points to whole pixels and scans the polygon at the pixels' centres), from a
// circle up to 0.03 % of its radius and a pixel and a half larger or smaller (Qt's Bezier circle
// bulges by under 0.03 %; near a corner's top a small error of the radius moves the row's end far).
struct RowModel
{
    QSize size;
    double radius;

    double leftAt(double y, double grownBy) const
    {
        const int r = int(radius);
        const double half = int(radius * 2) / 2.0; // the corner circles' radius
        const double circle = half + grownBy;
        double left = y >= r && y < size.height() - r ? 0 : r; // the bands
        for (const double centre : {half, size.height() - half}) {
            const double dy = std::clamp(y, 0.0, double(size.height())) - centre;
            if (circle > 0 && std::abs(dy) < circle)
                left = std::min(left, half - std::sqrt(circle * circle - dy * dy));
        }
        return left;
    }
    // The least and the most that the left end of the row can be.
    std::pair<double, double> left(int y) const
    {
        const double slack = int(radius * 2) / 2.0 * 0.0003 + 1.5;
        const double centre = y + 0.5;
        double least = INFINITY;
        double most = -INFINITY;
        for (const double at : {centre - 1, centre, centre + 1}) {
            least = std::min(least, leftAt(at, slack) - 1);
            most = std::max(most, leftAt(at, -slack) + 1);
        }
        return {least, most};
    }
};

// The rows of a rounded mask of quarter circles: the same mirrored left to right and top to
// bottom, each to a pixel, their spans widening toward the middle, and each row's ends where the
// corners' circles and the bands put them. Cheap at any radius.
void checkRows(const QByteArray &line, const QByteArray &what, const Rows &rows, const QSize &size, double radius)
{
    const RowModel model{size, radius};
    const int width = size.width();
    const int height = rows.height();
    for (int y = 0; y < height; ++y) {
        const int l = rows.left[size_t(y)];
        const int r = rows.right[size_t(y)];
        const auto [least, most] = model.left(y);
        const bool empty = rows.empty(y);
        if ((empty && width - 2 * least > 0) || (!empty && (l < least || l > most || width - r < least || width - r > most)))
            FuzzInput::fail(line, what + ": row " + QByteArray::number(y) + " spans " + QByteArray::number(l) + " to "
                            + QByteArray::number(r) + ", where the corners and bands leave " + QByteArray::number(least, 'f', 1)
                            + " to " + QByteArray::number(most, 'f', 1) + " from either side");
        if (!rows.coversWithinAPixel(y, width - r, width - l))
            FuzzInput::fail(line, what + " is not the same mirrored left to right in row " + QByteArray::number(y));
        if (!rows.coversWithinAPixel(height - 1 - y, l, r))
            FuzzInput::fail(line, what + " is not the same mirrored top to bottom in row " + QByteArray::number(y));
        // Widening toward the middle, but for a pixel of Qt's rounding.
        const int inner = y < height / 2 ? y + 1 : y - 1;
        if (!empty && inner >= 0 && inner < height && y != inner
            && (rows.empty(inner) || rows.left[size_t(inner)] > l + 1 || rows.right[size_t(inner)] < r - 1)
            && !(y >= height / 2 && y - 1 < height / 2))
            FuzzInput::fail(line, what + ": row " + QByteArray::number(inner) + " is narrower than row " + QByteArray::number(y)
                            + ", nearer the edge");
    }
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

// A mask checked on its own: its region and, for quarter circles, its rows; the hiding pixel as an
// empty region.
struct Checked
{
    QRegion region;
    std::optional<Rows> rows;
};

// Whether the radius makes the corners quarter circles: up to half the shorter side (past it their
// ellipses overlap and their union may grow).
bool quarterCircles(const QSize &size, double radius)
{
    return std::isfinite(radius) && radius <= std::min(size.width(), size.height()) / 2.0;
}

// The mask for the radius, checked on its own.
Checked checkedMask(const QByteArray &line, const QSize &size, double radius)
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
    const bool plain = std::abs(radius) <= plainLimit;
    if (plain && mask != plainMask(size, radius))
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
    if (!quarterCircles(size, radius))
        return {mask, {}};
    // Qt's regions of many rectangles take long to mirror and grow, so only the rows past the
    // plain construction's radii.
    if (plain && !withinAPixel(mirrored(mask, size, Qt::Horizontal), mask))
        FuzzInput::fail(line, describe(radius) + " is not the same mirrored left to right");
    if (plain && !withinAPixel(mirrored(mask, size, Qt::Vertical), mask))
        FuzzInput::fail(line, describe(radius) + " is not the same mirrored top to bottom");
    auto rows = rowsOf(mask, size);
    if (const auto *problem = std::get_if<QByteArray>(&rows))
        FuzzInput::fail(line, describe(radius) + " " + *problem);
    const Rows &kept = std::get<Rows>(rows);
    if (radius >= 1)
        checkRows(line, describe(radius), kept, size, radius);
    return {mask, kept};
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
    std::vector<std::pair<double, Checked>> masks;
    for (double radius : radii) {
        Checked mask = checkedMask(line, size, radius);
        if (quarterCircles(size, radius))
            masks.emplace_back(radius, std::move(mask));
    }
    std::stable_sort(masks.begin(), masks.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 1; i < masks.size(); ++i) {
        const auto &[smaller, smallerMask] = masks[i - 1];
        const auto &[larger, largerMask] = masks[i];
        const QByteArray grows = describe(larger) + " covers pixels that " + describe(smaller) + " leaves out";
        if (std::abs(larger) <= plainLimit && std::abs(smaller) <= plainLimit
            && !largerMask.region.subtracted(grown(smallerMask.region)).isEmpty())
            FuzzInput::fail(line, grows);
        // The hiding pixel is no rows; an empty mask is all of them.
        if (!largerMask.rows || !smallerMask.rows)
            continue;
        for (int y = 0; y < size.height(); ++y) {
            if (!smallerMask.rows->coversWithinAPixel(y, largerMask.rows->left[size_t(y)], largerMask.rows->right[size_t(y)]))
                FuzzInput::fail(line, grows + ", in row " + QByteArray::number(y));
        }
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
