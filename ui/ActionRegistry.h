// Creates the viewer's keyboard actions from descriptions, attaches them to
// the viewer widget and gives each its shortcut: the built-in default, or
// the user's choice from the "Shortcuts" group of the settings file.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QSettings;

namespace bso::ui {

struct ActionDescriptor {
    QString id;
    QString text;
    QKeySequence defaultShortcut;
    std::function<void()> callback;
    bool checkable = false;
};

class ActionRegistry : public QObject {
    Q_OBJECT
public:
    explicit ActionRegistry(QWidget* host);
    ~ActionRegistry() override;

    QAction* registerAction(const ActionDescriptor& descriptor);
    QAction* registerAction(const QString& id, const QString& text, const QKeySequence& defaultShortcut,
                            std::function<void()> callback, bool checkable);
    QAction* action(const QString& id) const;
    QKeySequence shortcut(const QString& id);
    QString shortcutNativeText(const QString& id);
    const std::vector<QString>& registeredIds() const;

    void loadShortcuts(QSettings& settings);
    void saveDefaultsIfMissing(QSettings& settings);

private:
    void resolveAndApplyShortcut(const QString& id, QAction* action, const QKeySequence& defaultShortcut);

    QPointer<QWidget> hostWidget;
    QHash<QString, QPointer<QAction>> actions;
    QHash<QString, QKeySequence> defaultShortcuts;
    QHash<QString, QKeySequence> effectiveShortcuts;
    std::vector<QString> ids;
    QHash<QString, QString> userOverrides;
    QHash<QString, QString> shortcutOwners;
    QSet<QString> duplicateWarningsIssued;
    QSet<QString> invalidWarningsIssued;
};

} // namespace bso::ui
