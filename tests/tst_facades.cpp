// SPDX-License-Identifier: MIT
#include "testutils.h"

#include <macmouse.h>
#include <macscreens.h>
#include <macspaces.h>
#include <macwindows.h>

#include <QtCore/qmetaobject.h>
#include <QtCore/qregularexpression.h>
#include <QtQml/qqmlengine.h>
#include <QtTest/qtest.h>

using namespace Qt::StringLiterals;

// The inert facades: full interfaces for QML, no instance.
class tst_Facades : public QObject
{
    Q_OBJECT

private slots:
    void metaObject_data();
    void metaObject();
    void noInstance();
    void keys();
    void qmlFindsTypeWithoutInstance_data();
    void qmlFindsTypeWithoutInstance();
};

namespace {

// "signal name(Type name, ...)" or "method ...", for the class's own methods in order.
QStringList ownMethods(const QMetaObject &meta)
{
    QStringList methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        QStringList parameters;
        for (int p = 0; p < method.parameterCount(); ++p)
            parameters << QString::fromLatin1(method.parameterTypeName(p) + ' ' + method.parameterNames().at(p));
        const char *kind = method.methodType() == QMetaMethod::Signal ? "signal" :
                           method.methodType() == QMetaMethod::Method ? "invokable" : "other";
        methods << u"%1 %2 %3(%4)"_s.arg(QLatin1String(kind), QLatin1String(method.typeName()),
                                          QLatin1String(method.name()), parameters.join(u", "));
    }
    return methods;
}

// "Type name notify signal" for the class's own properties, which must all be read-only state.
QStringList ownProperties(const QMetaObject &meta)
{
    QStringList properties;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const bool readOnlyState = property.isReadable() && !property.isWritable() && !property.isResettable()
                && !property.isConstant() && !property.isFinal();
        properties << u"%1 %2 notify %3%4"_s.arg(QLatin1String(property.typeName()), QLatin1String(property.name()),
                                                 QLatin1String(property.notifySignal().name()),
                                                 readOnlyState ? QString() : u" (flags differ)"_s);
    }
    return properties;
}

} // namespace

void tst_Facades::metaObject_data()
{
    QTest::addColumn<const QMetaObject *>("meta");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("properties");

    QTest::newRow("MacWindows") << &MacWindows::staticMetaObject
        << QStringList{u"signal void appWindowsInfoChanged()"_s, u"invokable void refresh()"_s,
                       u"invokable int windowNum(const QQuickWindow* win)"_s}
        << QStringList{u"QVariantMap appWindowsInfo notify appWindowsInfoChanged"_s};
    QTest::newRow("MacSpaces") << &MacSpaces::staticMetaObject
        << QStringList{u"signal void workspaceChanged()"_s} << QStringList();
    QTest::newRow("MacScreens") << &MacScreens::staticMetaObject
        << QStringList{u"signal void mainScreenSizeChanged()"_s, u"signal void currentScreenSizeChanged()"_s}
        << QStringList{u"QSize mainScreenSize notify mainScreenSizeChanged"_s,
                       u"QSize currentScreenSize notify currentScreenSizeChanged"_s};

    const QList<std::pair<QString, QString>> mouse = {
        {u"mouseMove"_s, u"mouseMoved"_s},
        {u"leftMousePress"_s, u"leftMousePressed"_s},
        {u"leftMouseRelease"_s, u"leftMouseReleased"_s},
        {u"leftMouseDrag"_s, u"leftMouseDragged"_s},
        {u"rightMousePress"_s, u"rightMousePressed"_s},
        {u"rightMouseRelease"_s, u"rightMouseReleased"_s},
        {u"rightMouseDrag"_s, u"rightMouseDragged"_s},
    };
    QStringList mouseMethods;
    QStringList mouseProperties;
    for (const auto &[property, signal] : mouse) {
        mouseMethods << u"signal void %1(QPoint pos)"_s.arg(signal);
        mouseProperties << u"QPoint %1 notify %2"_s.arg(property, signal);
    }
    mouseMethods << u"invokable void enableMoveDetection(bool enable)"_s
                 << u"invokable void enableClickDetection(bool enable)"_s;
    QTest::newRow("MacMouse") << &MacMouse::staticMetaObject << mouseMethods << mouseProperties;
}

void tst_Facades::metaObject()
{
    QFETCH(const QMetaObject *, meta);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, properties);
    QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
    QCOMPARE(ownMethods(*meta), methods);
    QCOMPARE(ownProperties(*meta), properties);
    QCOMPARE(meta->classInfoCount(), 2);
    QCOMPARE(meta->classInfo(0).name(), "QML.Singleton");
    QCOMPARE(meta->classInfo(0).value(), "true");
    QCOMPARE(meta->classInfo(1).name(), "QML.Element");
    QCOMPARE(meta->classInfo(1).value(), "auto");
    // Native-only members stay out of the meta-object.
    QCOMPARE(meta->indexOfMethod("isOnActiveWorkspace(int)"), -1);
}

void tst_Facades::noInstance()
{
    QQmlEngine engine;
    for (int call = 0; call < 2; ++call) {
        QCOMPARE(MacWindows::get(), nullptr);
        QCOMPARE(MacSpaces::get(), nullptr);
        QCOMPARE(MacScreens::get(), nullptr);
        QCOMPARE(MacMouse::get(), nullptr);
        QCOMPARE(MacWindows::create(&engine, &engine), nullptr);
        QCOMPARE(MacSpaces::create(nullptr, nullptr), nullptr);
        QCOMPARE(MacScreens::create(&engine, nullptr), nullptr);
        QCOMPARE(MacMouse::create(nullptr, &engine), nullptr);
    }
}

void tst_Facades::keys()
{
    const auto isLatin1 = [](QAnyStringView key) {
        return key.visit([](auto view) { return std::is_same_v<decltype(view), QLatin1StringView>; });
    };
    QVERIFY(isLatin1(MacWindows::ON_SCREEN_KEY));
    QVERIFY(isLatin1(MacWindows::ON_ACTIVE_SPACE_KEY));
    static_assert(MacWindows::ON_SCREEN_KEY.size() == 8);
    static_assert(MacWindows::ON_ACTIVE_SPACE_KEY.size() == 13);
    QCOMPARE(MacWindows::ON_SCREEN_KEY.toString(), u"onScreen"_s);
    QCOMPARE(MacWindows::ON_ACTIVE_SPACE_KEY.toString(), u"onActiveSpace"_s);
}

void tst_Facades::qmlFindsTypeWithoutInstance_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const char *name : {"MacWindows", "MacSpaces", "MacScreens", "MacMouse"})
        QTest::newRow(name) << QByteArray(name);
}

void tst_Facades::qmlFindsTypeWithoutInstance()
{
    QFETCH(QByteArray, name);
    QQmlEngine engine;
    // The engine's own report of a singleton factory that gives null.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"\"%1\" is not available"_s.arg(QLatin1String(name))));
    auto object = TestUtils::createFromQml(engine, "QtObject { property var facade: " + name + " }");
    QVERIFY(object);
    QVERIFY(qmlTypeId("zorv_native_utils", 1, 0, name) >= 0);
    QVERIFY(!object->property("facade").value<QObject *>());
    // The engine goes on working.
    object = TestUtils::createFromQml(engine, "QtObject { property int major: NativeUtilsMeta.majorVersion }");
    QVERIFY(object);
    QCOMPARE(object->property("major").toInt(), 1);
}

QTEST_MAIN(tst_Facades)
#include "tst_facades.moc"
