// SPDX-License-Identifier: MIT
// A QQuickWidget's window: a QQuickRenderControl renders it, and it has no platform window of its
// own. Run on display servers, where the widget's top-level window is a real one.
#include "testutils.h"

#include <imagebuffer.h>
#include <windowutils.h>

#include <QtQml/qqmlcomponent.h>
#include <QtQuick/qquickitem.h>
#include <QtQuick/qquickwindow.h>
#include <QtQuick/qsgrendererinterface.h>
#include <QtQuickWidgets/qquickwidget.h>
#include <QtWidgets/qapplication.h>
#include <QtTest/qtest.h>

using namespace Qt::StringLiterals;
using namespace TestUtils;

class tst_QuickWidget : public QObject
{
    Q_OBJECT

private slots:
    void captureAsQtGrabs();
    void captureInsideDestructor();
};

namespace {

// A widget of 200 x 100 whose left half is red and right half blue, shown.
std::unique_ptr<QQuickWidget> shownWidget()
{
    auto widget = std::make_unique<QQuickWidget>();
    QQmlComponent component(widget->engine());
    component.setData("import QtQuick\nRow { Rectangle { width: 100; height: 100; color: 'red' }\n"
                      "Rectangle { width: 100; height: 100; color: 'blue' } }", QUrl());
    auto *row = qobject_cast<QQuickItem *>(component.create());
    if (!row)
        return {};
    row->setParent(widget->quickWindow()->contentItem());
    row->setParentItem(widget->quickWindow()->contentItem());
    widget->resize(200, 100);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()))
        return {};
    return widget;
}

// The capture under the URL's identifier, as an engine shows it, taken out of the store.
QImage takeCapture(const QUrl &url, QSize *recorded)
{
    const QString id = url.toString().section(u'/', -1);
    auto engine = engineUsingImageBuffer();
    const QImage image = served(*engine, id).toImage();
    *recorded = ImageBuffer::get()->size(id);
    ImageBuffer::get()->remove(id);
    return image;
}

} // namespace

// Qt grabs a render-control window through its render control: on the software scene graph it
// renders the scene into an image of its own, which the capture keeps as it is; on the RHI ones it
// gives none (the application owns the render target), and the capture is the failed grab.
void tst_QuickWidget::captureAsQtGrabs()
{
    const auto widget = shownWidget();
    QVERIFY(widget);
    QQuickWindow *window = widget->quickWindow();
    const QImage grab = window->grabWindow();
    QSize recorded;
    const QImage capture = takeCapture(WindowUtils::get()->captureImage(window), &recorded);
    if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
        QVERIFY(grab.isNull());
        QVERIFY(capture.isNull());
        QCOMPARE(recorded, QSize(0, 0));
        return;
    }
    QVERIFY(!grab.isNull());
    QCOMPARE(recorded, QSize(200, 100));
    QCOMPARE(capture.format(), grab.format());
    QCOMPARE(capture, grab);
    const qreal dpr = window->devicePixelRatio();
    QCOMPARE(capture.pixelColor(QPoint(50, 50) * dpr), QColor(Qt::red));
    QCOMPARE(capture.pixelColor(QPoint(150, 50) * dpr), QColor(Qt::blue));
}

// A capture made as the widget's window is destroyed, from an item's destroyed signal inside
// ~QQuickWindow: the failed grab, never a crash.
void tst_QuickWidget::captureInsideDestructor()
{
    auto widget = shownWidget();
    QVERIFY(widget);
    QQuickWindow *window = widget->quickWindow();
    // The window deletes its content item, and so this item, in its destructor.
    auto *item = new QQuickItem(window->contentItem());
    item->setParent(window->contentItem());
    QUrl url;
    QObject::connect(item, &QObject::destroyed, [&] { url = WindowUtils::get()->captureImage(window); });
    widget.reset();
    QVERIFY(!url.isEmpty());
    QSize recorded;
    QVERIFY(takeCapture(url, &recorded).isNull());
    QCOMPARE(recorded, QSize(0, 0));
}

ZORV_TEST_MAIN(tst_QuickWidget, QApplication)
#include "tst_quickwidget.moc"
