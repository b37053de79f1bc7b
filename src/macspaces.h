// SPDX-License-Identifier: MIT
#ifndef MACSPACES_H
#define MACSPACES_H

#include "zorv_native_utils_export.h"

#include <QtCore/qobject.h>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

class MacSpacesPrivate;

// Membership of the active desktop workspace. Inert in this build: QML knows the type,
// but create() and get() return null and no signal is emitted.
// No parent: the one instance of the process (get()), owned by the library, never a child.
class ZORV_NATIVE_UTILS_EXPORT MacSpaces : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT
    QML_SINGLETON
    QML_ELEMENT

public:
    // Null in this build; constructs nothing.
    static MacSpaces *create(QQmlEngine *, QJSEngine *);
    // Null in this build; test before use.
    static MacSpaces *get();

    // Whether the window with this number is on the active workspace; native only.
    // Always true in this build.
    bool isOnActiveWorkspace(int) const;

Q_SIGNALS:
    void workspaceChanged();

private:
    MacSpaces();
    ~MacSpaces() override;

    MacSpacesPrivate *d;
};

#endif
