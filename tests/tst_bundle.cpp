// SPDX-License-Identifier: MIT
// The native jar's bundle, staged by the build (ZORV_BUNDLE_STAGE), laid out as QtJambi's loader
// lays it out from the jar's deployment descriptor: each library and file it names copied, each
// symlink made. This process links neither the library nor the plugin, and CTest gives it no
// import path:
//  - library: loaded from the layout as the loader loads it, it registers the module, which an
//    engine imports with no import path, the plugin never loaded;
//  - plugin: an engine with the layout's qml folder on its import path loads the plugin, which
//    finds the library beside it through its RUNPATH alone.
// Each runs in a process of its own (CTest: bundle_library, bundle_plugin), as a loaded library
// would serve the other.
#include "testutils.h"

#include <QtCore/qdir.h>
#include <QtCore/qfile.h>
#include <QtCore/qlibrary.h>
#include <QtCore/qtemporarydir.h>
#include <QtCore/qxmlstream.h>

class tst_Bundle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void library();
    void plugin();

private:
    static QByteArray mappings();

    QTemporaryDir deployment;
    QString libraryName;
};

// Lays the bundle out in the deployment folder, as the descriptor says.
void tst_Bundle::initTestCase()
{
    QVERIFY(deployment.isValid());
    const QDir stage(QStringLiteral(ZORV_BUNDLE_STAGE));
    QFile descriptor(stage.filePath(QStringLiteral("META-INF/qtjambi-deployment.xml")));
    QVERIFY2(descriptor.open(QIODevice::ReadOnly), qPrintable(descriptor.fileName()));
    QXmlStreamReader xml(&descriptor);
    const QDir root(deployment.path());
    int files = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("qtjambi-deploy"))
            continue; // into it
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        QVERIFY2(!name.isEmpty() && !name.contains(QLatin1String("..")), qPrintable(name));
        QVERIFY(root.mkpath(QFileInfo(root.filePath(name)).path()));
        if (xml.name() == QLatin1String("library") || xml.name() == QLatin1String("file")) {
            QVERIFY2(QFile::copy(stage.filePath(name), root.filePath(name)), qPrintable(name));
            if (xml.name() == QLatin1String("library"))
                libraryName = name;
            ++files;
        } else if (xml.name() == QLatin1String("symlink")) {
            const QString target = xml.attributes().value(QLatin1String("target")).toString();
            const QString relative = QFileInfo(root.filePath(name)).dir().relativeFilePath(root.filePath(target));
            QVERIFY2(QFile::link(relative, root.filePath(name)), qPrintable(name));
        }
        xml.skipCurrentElement();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(!libraryName.isEmpty());
    QCOMPARE(files, 4); // the library, the plugin, qmldir and .qmltypes
}

void tst_Bundle::library()
{
    QLibrary library(deployment.filePath(libraryName));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    QQmlEngine engine;
    for (const QString &path : engine.importPathList())
        QVERIFY2(!path.startsWith(deployment.path()), qPrintable(path));
    TestUtils::verifyModuleImports(engine);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!mappings().contains("libzorv_native_utilsplugin.so"));
}

void tst_Bundle::plugin()
{
    QQmlEngine engine;
    engine.addImportPath(deployment.filePath(QStringLiteral("qml")));
    TestUtils::verifyModuleImports(engine);
    if (QTest::currentTestFailed())
        return;
    const QByteArray maps = mappings();
    const QString plugin = deployment.filePath(QStringLiteral("qml/zorv_native_utils/libzorv_native_utilsplugin.so"));
    for (const QString &file : {plugin, deployment.filePath(libraryName)})
        QVERIFY2(maps.contains(QFile::encodeName(QFileInfo(file).canonicalFilePath())), qPrintable(file));
}

// The files mapped into this process, as the kernel (or the emulator) lists them.
QByteArray tst_Bundle::mappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

QTEST_GUILESS_MAIN(tst_Bundle)
#include "tst_bundle.moc"
