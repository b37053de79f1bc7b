// SPDX-License-Identifier: MIT
#ifndef MACWINDOWS_H
#define MACWINDOWS_H

#include "zorv_native_utils_export.h"

#include <QtCore/qanystringview.h>
#include <QtCore/qobject.h>
#include <QtCore/qvariantmap.h>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
class QQuickWindow;
QT_END_NAMESPACE
Q_MOC_INCLUDE(<QtQuick/qquickwindow.h>)

class MacWindowsPrivate;

// The application's windows as the desktop sees them. Inert in this build: QML knows
// the type, but create() and get() return null and no signal is emitted.
// No parent: the one instance of the process (get()), owned by the library, never a child.
class ZORV_NATIVE_UTILS_EXPORT MacWindows : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap appWindowsInfo READ appWindowsInfo NOTIFY appWindowsInfoChanged)
    QML_SINGLETON
    QML_ELEMENT

public:
    // Keys of the per-window information in appWindowsInfo.
    static constexpr QAnyStringView ON_SCREEN_KEY = QLatin1StringView("onScreen");
    static constexpr QAnyStringView ON_ACTIVE_SPACE_KEY = QLatin1StringView("onActiveSpace");

    // Null in this build; constructs nothing.
    static MacWindows *create(QQmlEngine *, QJSEngine *);
    // Null in this build; test before use.
    static MacWindows *get();

    // Information about the application's windows; empty in this build.
    QVariantMap appWindowsInfo() const;
    // Gathers appWindowsInfo anew; does nothing in this build.
    Q_INVOKABLE void refresh();
    // The desktop's number for the window; -1 in this build.
    Q_INVOKABLE int windowNum(const QQuickWindow *win);

Q_SIGNALS:
    void appWindowsInfoChanged();

private:
    MacWindows();
    ~MacWindows() override;

    MacWindowsPrivate *d;
};

#endif
