// SPDX-License-Identifier: MIT
#include "testutils.h"

#include <imagebuffer.h>
#include <nativeutilsmeta.h>
#include <windowutils.h>

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qmetaobject.h>
#include <QtCore/qregularexpression.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQml/qqmlengine.h>
#include <QtTest/qtest.h>

#include <memory>

using namespace Qt::StringLiterals;

class tst_Module : public QObject
{
    Q_OBJECT

private slots:
    void qmldir_data();
    void qmldir();
    void typesResolveAsSingletons_data();
    void typesResolveAsSingletons();
    void singletonIsNativeInstance_data();
    void singletonIsNativeInstance();
    void instanceOutlivesEngine();
    void versionFromQml();
    void versionIsReadOnly_data();
    void versionIsReadOnly();
    void versionProperties();
    void majorVersion2IsUnknown();
};

namespace {

constexpr char uri[] = "zorv_native_utils";

// Versioned imports: this process links the library, so the registered module resolves
// without the qmldir on the import path.
std::unique_ptr<QObject> createFromQml(QQmlEngine &engine, const QByteArray &body)
{
    return TestUtils::createFromQml(engine, body, "import QtQml 2.15\nimport zorv_native_utils 1.0\n");
}

QObject *engineSingleton(QQmlEngine &engine, const char *name)
{
    return engine.singletonInstance<QObject *>(qmlTypeId(uri, 1, 0, name));
}

} // namespace

void tst_Module::qmldir_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = "module zorv_native_utils\r\n"
                            "linktarget zorv_native_utilsplugin\r\n"
                            "optional plugin zorv_native_utilsplugin\r\n"
                            "classname zorv_native_utilsPlugin\r\n"
                            "typeinfo zorv_native_utils.qmltypes\r\n";
    const QByteArray tail = "prefer :/zorv_native_utils/\r\n"
                            "\r\n";
    QTest::newRow("embedded") << u":/zorv_native_utils/qmldir"_s << head + tail;
    // The module folder's copy names QtQuick for the tools, and the link target as the package
    // exports it, with the same CR LF line ends.
    QByteArray folderHead = head;
    folderHead.replace("linktarget zorv_native_utilsplugin", "linktarget zorv_native_utils::zorv_native_utilsplugin");
    QTest::newRow("module folder") << QStringLiteral(ZORV_QML_DIR "/zorv_native_utils/qmldir")
                                   << folderHead + "depends QtQuick\r\n" + tail;
}

void tst_Module::qmldir()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    // Before any engine exists: the resource comes with the library alone.
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    QCOMPARE(file.readAll(), expected);
    if (path.startsWith(u':')) {
        QCOMPARE(expected.size(), 206);
        QCOMPARE(QDir(QStringLiteral(":/zorv_native_utils")).entryList(QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("qmldir")});
    }
}

void tst_Module::typesResolveAsSingletons_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("hasInstance");
    QTest::newRow("ImageBuffer") << QByteArray("ImageBuffer") << true;
    QTest::newRow("MacMouse") << QByteArray("MacMouse") << false;
    QTest::newRow("MacScreens") << QByteArray("MacScreens") << false;
    QTest::newRow("MacSpaces") << QByteArray("MacSpaces") << false;
    QTest::newRow("MacWindows") << QByteArray("MacWindows") << false;
    QTest::newRow("NativeUtilsMeta") << QByteArray("NativeUtilsMeta") << true;
    QTest::newRow("WindowUtils") << QByteArray("WindowUtils") << true;
}

void tst_Module::typesResolveAsSingletons()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, hasInstance);
    QQmlEngine engine;
    QVERIFY(createFromQml(engine, "QtObject {}"));
    QVERIFY(qmlTypeId(uri, 1, 0, name) >= 0);

    // A singleton type is known to QML, but cannot be instantiated as an object.
    QQmlComponent component(&engine);
    component.setData("import zorv_native_utils 1.0\n" + name + " {}\n", QUrl());
    QVERIFY(component.isError());
    QVERIFY2(component.errorString().contains(QLatin1String("not creatable")),
             qPrintable(component.errorString()));

    if (!hasInstance) // the engine's own report of a factory that gives null
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(u"\"%1\" is not available"_s.arg(QLatin1String(name))));
    QCOMPARE(engineSingleton(engine, name) != nullptr, hasInstance);
}

void tst_Module::singletonIsNativeInstance_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QObject *>("instance");
    QTest::newRow("ImageBuffer") << QByteArray("ImageBuffer") << static_cast<QObject *>(ImageBuffer::get());
    QTest::newRow("NativeUtilsMeta") << QByteArray("NativeUtilsMeta") << static_cast<QObject *>(NativeUtilsMeta::get());
    QTest::newRow("WindowUtils") << QByteArray("WindowUtils") << static_cast<QObject *>(WindowUtils::get());
}

void tst_Module::singletonIsNativeInstance()
{
    QFETCH(QByteArray, name);
    QFETCH(QObject *, instance);
    QQmlEngine first;
    QQmlEngine second;
    QVERIFY(createFromQml(first, "QtObject {}"));
    QCOMPARE(engineSingleton(first, name), instance);
    QCOMPARE(engineSingleton(second, name), instance);
    QCOMPARE(QQmlEngine::objectOwnership(instance), QQmlEngine::CppOwnership);
}

void tst_Module::instanceOutlivesEngine()
{
    QQmlEngine survivor;
    {
        QQmlEngine engine;
        auto object = createFromQml(engine, "QtObject { property var meta: NativeUtilsMeta; property var utils: WindowUtils }");
        QVERIFY(object);
        QCOMPARE(object->property("utils").value<QObject *>(), WindowUtils::get());
    }
    auto object = createFromQml(survivor, "QtObject { property int major: NativeUtilsMeta.majorVersion; "
                                          "property url empty: WindowUtils.captureImage(null) }");
    QVERIFY(object);
    QCOMPARE(object->property("major").toInt(), 1);
    QVERIFY(object->property("empty").toUrl().isEmpty());
    QCOMPARE(NativeUtilsMeta::get()->metaObject()->className(), "NativeUtilsMeta");
}

void tst_Module::versionFromQml()
{
    QCOMPARE(NativeUtilsMeta::majorVersion(), 1);
    QCOMPARE(NativeUtilsMeta::minorVersion(), 0);
    QCOMPARE(NativeUtilsMeta::revisionVersion(), 3);

    QQmlEngine engine;
    auto object = createFromQml(engine, "QtObject { property string version: NativeUtilsMeta.majorVersion + '.' "
                                        "+ NativeUtilsMeta.minorVersion + '.' + NativeUtilsMeta.revisionVersion }");
    QVERIFY(object);
    QCOMPARE(object->property("version").toString(), QStringLiteral("1.0.3"));
}

void tst_Module::versionIsReadOnly_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("value");
    QTest::newRow("majorVersion") << QByteArray("majorVersion") << 1;
    QTest::newRow("minorVersion") << QByteArray("minorVersion") << 0;
    QTest::newRow("revisionVersion") << QByteArray("revisionVersion") << 3;
}

void tst_Module::versionIsReadOnly()
{
    QFETCH(QByteArray, property);
    QFETCH(int, value);
    QQmlEngine engine;
    auto object = createFromQml(engine, "QtObject {\n"
        "function assign() { try { NativeUtilsMeta." + property + " = 42; return 'assigned' }"
        " catch (e) { return e.name } }\n"
        "function read() { return NativeUtilsMeta." + property + " }\n}");
    QVERIFY(object);
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(object.get(), "assign", Q_RETURN_ARG(QVariant, result)));
    QCOMPARE(result.toString(), QStringLiteral("TypeError"));
    QVERIFY(QMetaObject::invokeMethod(object.get(), "read", Q_RETURN_ARG(QVariant, result)));
    QCOMPARE(result.toInt(), value);
}

void tst_Module::versionProperties()
{
    const QMetaObject &meta = NativeUtilsMeta::staticMetaObject;
    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 3);
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 0);
    const char *names[] = {"majorVersion", "minorVersion", "revisionVersion"};
    for (int i = 0; i < 3; ++i) {
        const QMetaProperty property = meta.property(meta.propertyOffset() + i);
        QCOMPARE(property.name(), names[i]);
        QCOMPARE(property.metaType(), QMetaType::fromType<int>());
        QVERIFY(property.isReadable());
        QVERIFY(property.isConstant());
        QVERIFY(!property.isWritable());
        QVERIFY(!property.hasNotifySignal());
    }
}

void tst_Module::majorVersion2IsUnknown()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import zorv_native_utils 2.0\nimport QtQml 2.15\nQtObject {}\n", QUrl());
    QVERIFY(component.isError());
    QVERIFY2(component.errorString().contains(QLatin1String("zorv_native_utils")),
             qPrintable(component.errorString()));
}

QTEST_MAIN(tst_Module)
#include "tst_module.moc"
