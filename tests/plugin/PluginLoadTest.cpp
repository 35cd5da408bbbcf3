// Loads the built libbrisolo.so through QPluginLoader, as the host does.
#include "contract/ViewOptions.h"
#include "contract/ViewerAutomation.h"
#include "contract/ViewerBase.h"
#include "contract/ViewerPluginInterface.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QString pluginFile()
{
    // The plugin is built next to the test programs.
    return QCoreApplication::applicationDirPath()
           + QStringLiteral("/libbrisolo.so");
}

// A value that is missing or no array becomes an empty list, so a lost key shows up as a failed
// comparison in the caller.
QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& entry : value.toArray())
        list << entry.toString();
    return list;
}

TEST(PluginLoad, MetadataIsTheHostContract)
{
    QPluginLoader loader(pluginFile());
    // metaData() reads what is embedded in the file without running the plugin's code, so this
    // test needs no instance. The object is empty when the file is missing or is no Qt plugin.
    const QJsonObject raw = loader.metaData();
    ASSERT_FALSE(raw.isEmpty()) << qPrintable(pluginFile());
    EXPECT_EQ(raw.value("IID").toString(), "vantor.plugin.interface.preview/3");
    EXPECT_EQ(raw.value("className").toString(), "BSOPlugin");
    // Qt writes IID and className at the top level; the plugin's own JSON sits one level down,
    // under MetaData.
    const QJsonObject meta = raw.value("MetaData").toObject();
    EXPECT_EQ(meta.value("appMinVersion").toString(), "4.2.9");
    EXPECT_EQ(meta.value("description").toString(), "Vantor plugin for tabular data preview (CSV, TSV, SQLite)");
    EXPECT_EQ(meta.value("entry").toString(), "brisolo.dll");
    EXPECT_EQ(strings(meta.value("formats")),
              QStringList({"csv", "tsv", "sqlite", "sqlite3", "db", "db3", "sl3"}));
    EXPECT_EQ(meta.value("name").toString(), "Brisolo");
    EXPECT_EQ(strings(meta.value("roles")), QStringList({"viewer"}));
    EXPECT_EQ(meta.value("type").toString(), "dll");
    EXPECT_EQ(meta.value("version").toString(), "1.1.0");
}

TEST(PluginLoad, RootObjectCastsAndCreatesViewers)
{
    QPluginLoader loader(pluginFile());
    // instance() loads the library and builds the root object on first use. It gives null on
    // failure, and the loader's errorString() then holds the reason.
    QObject* root = loader.instance();
    ASSERT_NE(root, nullptr) << qPrintable(loader.errorString());
    EXPECT_STREQ(root->metaObject()->className(), "BSOPlugin");
    EXPECT_EQ(root->parent(), nullptr);

    // qt_metacast answers to both the interface's id and its class name with a bare void*. That
    // pointer addresses the interface part of the object, which may differ from root, so it is
    // compared with the cast interface further down and not with root.
    void* byId = root->qt_metacast("vantor.plugin.interface.preview/3");
    void* byName = root->qt_metacast("ViewerPluginInterface");
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId, byName);
    EXPECT_EQ(root->qt_metacast("BSOPlugin"), static_cast<void*>(root));
    EXPECT_EQ(root->qt_metacast("NoSuchInterface"), nullptr);

    auto* viewers = qobject_cast<ViewerPluginInterface*>(root);
    ASSERT_NE(viewers, nullptr);
    EXPECT_EQ(static_cast<void*>(viewers), byId);
    // The instance function hands out the same root object while it lives.
    EXPECT_EQ(QPluginLoader(pluginFile()).instance(), root);

    // Owns the viewer as its QObject child and deletes it at the end of the test, so nothing here
    // deletes the viewer by hand.
    QWidget parent;
    ViewerBase* viewer = viewers->createViewer(&parent);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), &parent);
    EXPECT_STREQ(viewer->metaObject()->className(), "Brisolo");
    EXPECT_EQ(viewer->name(), "Brisolo");
    EXPECT_EQ(viewer->getContentSize(), QSize(960, 600)) << "no options: ratio 1";

    ViewOptions options;
    options.setDpr(1.5);
    viewer->setOptions(&options);
    // 960 × 1.5 = 1440 and 600 × 1.5 = 900: the ratio scales both sides.
    EXPECT_EQ(viewer->getContentSize(), QSize(1440, 900));
    // Set without a second setOptions call: the viewer has to read the ratio through the pointer
    // it was given, at the time the size is asked for.
    options.setDpr(0);
    EXPECT_EQ(viewer->getContentSize(), QSize(960, 600)) << "a ratio of 0 falls back";
    // indexOfSignal compares signatures as text and gives -1 for an unknown one, so the argument
    // type must be spelled just as the signal declares it. The form without the QVariant is looked
    // up as a signature of its own.
    EXPECT_GE(viewer->metaObject()->indexOfSignal("sigCommand(view_command_type,QVariant)"), 0);
    EXPECT_GE(viewer->metaObject()->indexOfSignal("sigCommand(view_command_type)"), 0);

    // The automation surface, by the interface's id across the plugin's
    // boundary; a viewer that has shown nothing is idle and offers nothing.
    EXPECT_NE(viewer->qt_metacast(AutomatableViewer_iid), nullptr);
    auto* automatable = qobject_cast<vantor::AutomatableViewer*>(viewer);
    ASSERT_NE(automatable, nullptr);
    const vantor::ViewerState state = automatable->automation().state();
    EXPECT_EQ(state.view, vantor::ViewKind::None);
    EXPECT_FALSE(state.busy());
    EXPECT_FALSE(state.page.has_value());
    EXPECT_FALSE(automatable->automation().movePage(vantor::PageMove::Next));
    EXPECT_EQ(automatable->automation().copySelection(vantor::CopyFormat::Tsv), vantor::CopyStart::NothingSelected);
}

} // namespace
