/*
 * Checks how an action registry attached to a host widget creates, finds and destroys QAction
 * objects, and how it merges their default shortcuts with values from an INI file. The tests share
 * a fixture that supplies the host, a temporary settings file and a message handler collecting Qt
 * warnings, so expected warnings can be counted. Most cases load shortcuts before registering
 * actions, which requires the registry to hold loaded values until a matching id appears. Loading
 * again afterwards must update actions that already exist.
 */
#include "ui/ActionRegistry.h"

#include <QAction>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bso::ui;

namespace {

// Qt takes a plain function pointer as message handler, so the handler cannot reach fixture
// members. This function-local static gives both sides one list.
QStringList& capturedWarnings()
{
    static QStringList messages;
    return messages;
}

void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Other message types are dropped while the handler is installed, so they neither print nor
    // affect the counts.
    if (type == QtWarningMsg)
        capturedWarnings() << message;
}

// The viewer's seven actions, in its order, with a fresh settings file.
class ActionRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list outlives each test; without clearing it, warnings from an earlier test would be
        // counted here.
        capturedWarnings().clear();
        previousHandler = qInstallMessageHandler(captureWarnings);
    }
    // The handler is process-wide, so it must be put back or it would keep swallowing messages
    // after the test.
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    void registerViewerActions(ActionRegistry& registry)
    {
        // The callback writes to the fixture, so a registry filled here must not trigger it after
        // the fixture is gone.
        registry.registerAction("Brisolo.find", "Find", QKeySequence::Find, [this] { ++found; }, false);
        registry.registerAction("Brisolo.copy", "Copy", QKeySequence::Copy, {}, false);
        registry.registerAction("Brisolo.viewText", "View in Text viewer",
                                QKeySequence::fromString("Ctrl+Alt+T", QKeySequence::NativeText), {}, false);
        registry.registerAction("Brisolo.pageFirst", "First page", QKeySequence(Qt::CTRL | Qt::Key_Home), {}, false);
        registry.registerAction("Brisolo.pagePrev", "Previous page", QKeySequence(Qt::CTRL | Qt::Key_PageUp), {}, false);
        registry.registerAction("Brisolo.pageNext", "Next page", QKeySequence(Qt::CTRL | Qt::Key_PageDown), {}, false);
        registry.registerAction("Brisolo.pageLast", "Last page", QKeySequence(Qt::CTRL | Qt::Key_End), {}, false);
    }

    // Counts messages, not occurrences: a message holding the text twice still adds one.
    int warningsContaining(const QString& text) const
    {
        int n = 0;
        for (const QString& m : capturedWarnings())
            n += m.contains(text) ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    // Must stay declared after dir: its initialiser uses the path, and reverse destruction lets
    // the settings flush before the directory is removed.
    QSettings settings{dir.filePath("Brisolo.ini"), QSettings::IniFormat};
    QWidget host;
    int found = 0;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

TEST_F(ActionRegistryTest, RegistersOnceAndAgainAfterTheActionWasDeleted)
{
    ActionRegistry registry(&host);
    QAction* find = registry.registerAction("Brisolo.find", "Find", QKeySequence::Find, [this] { ++found; }, false);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->objectName(), "Brisolo.find");
    // This context fires while focus is in the host or its children, which only works if the
    // action was also added to the host.
    EXPECT_EQ(find->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_TRUE(host.actions().contains(find));
    // A known id returns the existing action and ignores the new arguments: the text stays "Find",
    // and found reaching 1 shows that the first callback was kept.
    EXPECT_EQ(registry.registerAction("Brisolo.find", "Other", QKeySequence(), {}, true), find);
    EXPECT_EQ(find->text(), "Find");
    find->trigger();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(registry.registerAction("", "x", QKeySequence(), {}, false), nullptr);

    // Deleting the action from outside must leave no dangling entry. The id then becomes free for
    // a new action, yet registeredIds still lists it once.
    delete find;
    EXPECT_EQ(registry.action("Brisolo.find"), nullptr);
    QAction* again = registry.registerAction("Brisolo.find", "Find", QKeySequence::Find, {}, true);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isCheckable());
    EXPECT_EQ(registry.registeredIds(), std::vector<QString>({"Brisolo.find"}));
    EXPECT_EQ(registry.action("Brisolo.find"), again);
}

TEST_F(ActionRegistryTest, UserShortcutsOverrideDefaultsByKeyThenById)
{
    // The key is the id without its "Brisolo." prefix, and the surrounding blanks must be trimmed
    // before parsing.
    settings.setValue("Shortcuts/find", "  Ctrl+Shift+F ");
    settings.setValue("Shortcuts/Brisolo.copy", "Ctrl+Shift+C");
    // Both spellings are set for pageNext; the short key wins, so the result is Alt+Right and not
    // Alt+N.
    settings.setValue("Shortcuts/Brisolo.pageNext", "Alt+N");
    settings.setValue("Shortcuts/pageNext", "Alt+Right");
    ActionRegistry registry(&host);
    registry.loadShortcuts(settings);
    registerViewerActions(registry);

    EXPECT_EQ(registry.shortcut("Brisolo.find"), QKeySequence("Ctrl+Shift+F"));
    EXPECT_EQ(registry.action("Brisolo.find")->shortcut(), QKeySequence("Ctrl+Shift+F"));
    EXPECT_EQ(registry.shortcut("Brisolo.copy"), QKeySequence("Ctrl+Shift+C"));
    EXPECT_EQ(registry.shortcut("Brisolo.pageNext"), QKeySequence("Alt+Right"));
    EXPECT_EQ(registry.shortcut("Brisolo.pageLast"), QKeySequence(Qt::CTRL | Qt::Key_End));
    EXPECT_EQ(registry.shortcut("Brisolo.unknown"), QKeySequence());

    // Loading again re-applies; an empty value means the default.
    settings.setValue("Shortcuts/find", "   ");
    registry.loadShortcuts(settings);
    EXPECT_EQ(registry.shortcut("Brisolo.find"), QKeySequence(QKeySequence::Find));
    EXPECT_TRUE(capturedWarnings().isEmpty()) << capturedWarnings().join('\n').toStdString();
}

TEST_F(ActionRegistryTest, InvalidShortcutsFallBackWithOneWarningEach)
{
    // "Ctrl" is a modifier without a key and "Foo+Bar" names no known keys, covering two ways to
    // be invalid.
    settings.setValue("Shortcuts/find", "Ctrl");
    settings.setValue("Shortcuts/pageLast", "Foo+Bar");
    ActionRegistry registry(&host);
    registry.loadShortcuts(settings);
    registerViewerActions(registry);
    // Repeated loads of unchanged values must stay silent: two bad values over three loads still
    // give 2 warnings in total.
    registry.loadShortcuts(settings);
    registry.loadShortcuts(settings);

    EXPECT_EQ(registry.shortcut("Brisolo.find"), QKeySequence(QKeySequence::Find));
    EXPECT_EQ(registry.shortcut("Brisolo.pageLast"), QKeySequence(Qt::CTRL | Qt::Key_End));
    EXPECT_EQ(warningsContaining("[ActionRegistry] Invalid shortcut"), 2);
    EXPECT_EQ(warningsContaining("\"Foo+Bar\" for action \"Brisolo.pageLast\" - falling back to default"), 1);
    EXPECT_EQ(warningsContaining("\"Ctrl\" for action \"Brisolo.find\""), 1);
    // The user's text stays in the file.
    EXPECT_EQ(settings.value("Shortcuts/pageLast").toString(), "Foo+Bar");
}

TEST_F(ActionRegistryTest, SharedShortcutIsKeptByBothWithOneWarningNamingTheFirst)
{
    // Builds the clash from the platform's own Copy binding. Copy is registered before pageNext,
    // so the warning names it first.
    settings.setValue("Shortcuts/pageNext", QKeySequence(QKeySequence::Copy).toString(QKeySequence::PortableText));
    ActionRegistry registry(&host);
    registry.loadShortcuts(settings);
    registerViewerActions(registry);
    registry.loadShortcuts(settings);

    EXPECT_EQ(registry.shortcut("Brisolo.pageNext"), registry.shortcut("Brisolo.copy"));
    EXPECT_EQ(warningsContaining("[ActionRegistry] Duplicate shortcut"), 1);
    EXPECT_EQ(warningsContaining("between action \"Brisolo.copy\" and action \"Brisolo.pageNext\""), 1);
}

TEST_F(ActionRegistryTest, WritesMissingDefaultsOnlyOnce)
{
    settings.setValue("Shortcuts/find", "Foo+Bar");
    ActionRegistry registry(&host);
    registry.loadShortcuts(settings);
    registerViewerActions(registry);
    // An action without a default has nothing to write, so no key may appear for it.
    registry.registerAction("Brisolo.noKey", "No key", QKeySequence(), {}, false);
    registry.saveDefaultsIfMissing(settings);

    EXPECT_EQ(settings.value("Shortcuts/viewText").toString(), "Ctrl+Alt+T");
    EXPECT_EQ(settings.value("Shortcuts/pageFirst").toString(), "Ctrl+Home");
    EXPECT_EQ(settings.value("Shortcuts/pagePrev").toString(), "Ctrl+PgUp");
    EXPECT_EQ(settings.value("Shortcuts/copy").toString(),
              QKeySequence(QKeySequence::Copy).toString(QKeySequence::PortableText));
    // An unusable value still counts as present and is not replaced by the default.
    EXPECT_EQ(settings.value("Shortcuts/find").toString(), "Foo+Bar");
    EXPECT_FALSE(settings.contains("Shortcuts/noKey"));

    settings.setValue("Shortcuts/viewText", "Ctrl+Alt+V");
    registry.saveDefaultsIfMissing(settings);
    EXPECT_EQ(settings.value("Shortcuts/viewText").toString(), "Ctrl+Alt+V");
}

TEST_F(ActionRegistryTest, MultiChordShortcutsSurviveTheSettingsFile)
{
    // Written by hand without quotes, INI reads this back as a list.
    {
        // The inner scope closes the file, flushing it to disk before QSettings reads it.
        QFile file(dir.filePath("chords.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The unquoted comma makes QSettings return the list "Ctrl+K", "Ctrl+F"; the registry has
        // to join it into one two-chord sequence.
        file.write("[Shortcuts]\nfind=Ctrl+K, Ctrl+F\n");
    }
    QSettings chords(dir.filePath("chords.ini"), QSettings::IniFormat);
    ActionRegistry registry(&host);
    registry.loadShortcuts(chords);
    registerViewerActions(registry);
    EXPECT_EQ(registry.shortcut("Brisolo.find"), QKeySequence("Ctrl+K, Ctrl+F"));
}

TEST_F(ActionRegistryTest, NativeTextsAndOwnershipOfTheActions)
{
    // QPointer turns null when its object is destroyed, so it can be tested after the registry has
    // gone.
    QPointer<QAction> copy;
    {
        ActionRegistry registry(&host);
        registerViewerActions(registry);
        registry.registerAction("Brisolo.none", "None", QKeySequence(), {}, false);
        EXPECT_EQ(registry.shortcutNativeText("Brisolo.none"), "");
        EXPECT_EQ(registry.shortcutNativeText("Brisolo.unknown"), "");
        EXPECT_EQ(registry.shortcutNativeText("Brisolo.pageLast"),
                  QKeySequence(Qt::CTRL | Qt::Key_End).toString(QKeySequence::NativeText));
        copy = registry.action("Brisolo.copy");
        // Seven viewer actions plus "Brisolo.none"; asking for the unknown id must not create one.
        EXPECT_EQ(host.actions().size(), 8);
    }
    // The host outlives the registry here, so the registry's destruction must itself delete the
    // actions, which also takes them off the host.
    EXPECT_TRUE(copy.isNull());
    EXPECT_TRUE(host.actions().isEmpty());

    // Registering into a host that is gone later must not crash.
    auto* gone = new QWidget;
    ActionRegistry orphan(gone);
    orphan.registerAction("Brisolo.copy", "Copy", QKeySequence::Copy, {}, false);
    // The registry must notice that its host died: the old action is no longer found, and a new
    // one is parented to the registry, which then owns it.
    delete gone;
    EXPECT_EQ(orphan.action("Brisolo.copy"), nullptr);
    QAction* again = orphan.registerAction("Brisolo.copy", "Copy", QKeySequence::Copy, {}, false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->parent(), &orphan);
}
