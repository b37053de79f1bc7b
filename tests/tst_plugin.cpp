// SPDX-License-Identifier: MIT
// This process does not link the backing library: it reaches the module only through
// the plugin, as an engine that imports it from the file system does.
#include "testutils.h"

#include <QtCore/qfile.h>
#include <QtCore/qjsonarray.h>
#include <QtCore/qjsonobject.h>
#include <QtCore/qlibrary.h>
#include <QtCore/qlibraryinfo.h>
#include <QtCore/qversionnumber.h>
#include <QtCore/qplugin.h>
#include <QtCore/qpluginloader.h>
#include <QtCore/qpointer.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQml/qqmlengine.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest/qtest.h>

#include <cstring>

class tst_Plugin : public QObject
{
    Q_OBJECT

private slots:
    void loadingPluginBringsBackingLibrary();
    void rawMetaData();
    void loaderMetaData();
    void instance();
    void importFromFileSystem();

private:
    QLibrary library{QStringLiteral(ZORV_PLUGIN_FILE)};
};

void tst_Plugin::loadingPluginBringsBackingLibrary()
{
    const QString qmldir = QStringLiteral(":/zorv_native_utils/qmldir");
    QVERIFY(!QFile::exists(qmldir));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    QFile file(qmldir);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), 206);
}

void tst_Plugin::rawMetaData()
{
    auto query = reinterpret_cast<QtPluginMetaDataFunction>(library.resolve("qt_plugin_query_metadata_v2"));
    QVERIFY(query);
    const QPluginMetaData metaData = query();
    const auto *bytes = static_cast<const uchar *>(metaData.data);

    // The header as the loader of this Qt build expects it: format, Qt version, architecture.
    const QPluginMetaData::Header header;
    QCOMPARE(bytes[0], header.version);
    QCOMPARE(bytes[1], uchar(QT_VERSION_MAJOR));
    QCOMPARE(bytes[2], uchar(QT_VERSION_MINOR));
    // ... which is the Qt the plugin was built with, not the Qt it runs on: Qt's loader takes a
    // plugin of its own major version and of its minor version or an older one, so the one build
    // serves every newer Qt 6.
    const QVersionNumber running = QLibraryInfo::version();
    QCOMPARE(int(bytes[1]), running.majorVersion());
    QVERIFY(bytes[2] <= running.minorVersion());
    qInfo("plugin built against Qt %d.%d", bytes[1], bytes[2]);
    QCOMPARE(bytes[3], header.plugin_arch_requirements);

    const QByteArray cbor = QByteArray("\xBF\x02\x78\x2E", 4)
        + "org.qt-project.Qt.QQmlEngineExtensionInterface"
        + "\x03\x77" + "zorv_native_utilsPlugin"
        + "\x63uri\x81\x71" + "zorv_native_utils" + "\xFF";
    QCOMPARE(cbor.size(), 99);
    QVERIFY(metaData.size >= sizeof(header) + cbor.size());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes + sizeof(header)), cbor.size()), cbor);
}

void tst_Plugin::loaderMetaData()
{
    QPluginLoader loader(library.fileName());
    const QJsonObject metaData = loader.metaData();
    QCOMPARE(metaData.value(QLatin1String("IID")).toString(),
             QLatin1String("org.qt-project.Qt.QQmlEngineExtensionInterface"));
    QCOMPARE(metaData.value(QLatin1String("className")).toString(), QLatin1String("zorv_native_utilsPlugin"));
    QCOMPARE(metaData.value(QLatin1String("uri")).toArray(), QJsonArray{QLatin1String("zorv_native_utils")});
}

void tst_Plugin::instance()
{
    auto instance = reinterpret_cast<QtPluginInstanceFunction>(library.resolve("qt_plugin_instance"));
    QVERIFY(instance);
    QPointer<QObject> first = instance();
    QVERIFY(first);
    QCOMPARE(instance(), first.data());

    QVERIFY(qobject_cast<QQmlEngineExtensionInterface *>(first));
    const QMetaObject *meta = first->metaObject();
    QCOMPARE(meta->className(), "zorv_native_utilsPlugin");
    QCOMPARE(meta->superClass(), &QQmlEngineExtensionPlugin::staticMetaObject);
    QCOMPARE(meta->methodCount(), meta->methodOffset());
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    QCOMPARE(meta->classInfoCount(), meta->classInfoOffset());

    delete first.data();
    QVERIFY(!first);
    QPointer<QObject> second = instance();
    QVERIFY(second);
    QCOMPARE(instance(), second.data());
    QCOMPARE(second->metaObject()->className(), "zorv_native_utilsPlugin");
}

void tst_Plugin::importFromFileSystem()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(ZORV_QML_DIR));
    TestUtils::verifyModuleImports(engine);
}

QTEST_MAIN(tst_Plugin)
#include "tst_plugin.moc"
