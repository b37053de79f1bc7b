// SPDX-License-Identifier: MIT
#ifndef MACSCREENS_H
#define MACSCREENS_H

#include "zorv_native_utils_export.h"

#include <QtCore/qobject.h>
#include <QtCore/qsize.h>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

class MacScreensPrivate;

// Sizes of the main and the current screen. Inert in this build: QML knows the type,
// but create() and get() return null and no signal is emitted.
// No parent: the one instance of the process (get()), owned by the library, never a child.
class ZORV_NATIVE_UTILS_EXPORT MacScreens : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT
    Q_PROPERTY(QSize mainScreenSize READ mainScreenSize NOTIFY mainScreenSizeChanged)
    Q_PROPERTY(QSize currentScreenSize READ currentScreenSize NOTIFY currentScreenSizeChanged)
    QML_SINGLETON
    QML_ELEMENT

public:
    // Null in this build; constructs nothing.
    static MacScreens *create(QQmlEngine *, QJSEngine *);
    // Null in this build; test before use.
    static MacScreens *get();

    // QSize() (invalid) in this build.
    QSize mainScreenSize() const;
    // QSize() (invalid) in this build.
    QSize currentScreenSize() const;

Q_SIGNALS:
    void mainScreenSizeChanged();
    void currentScreenSizeChanged();

private:
    MacScreens();
    ~MacScreens() override;

    MacScreensPrivate *d;
};

#endif
