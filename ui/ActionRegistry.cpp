/*
 * Keeps a set of QActions by id and works out the shortcut of each from its default and the
 * overrides read from QSettings. registerAction() creates and connects an action, then has
 * resolveAndApplyShortcut() choose its shortcut; loadShortcuts() replaces the overrides and
 * repeats that choice for the registered ids. The two may come in either order, because overrides
 * are kept for actions registered later. Most maps are keyed by id; shortcutOwners runs the other
 * way, from shortcut text to the id that claimed it first.
 */
#include "ui/ActionRegistry.h"

#include <QAction>
#include <QDebug>
#include <QSettings>

#include <algorithm>

namespace bso::ui {

namespace {

const char* const kShortcutsGroup = "Shortcuts";

// The part of the id after the last dot, or the whole id.
QString settingsKey(const QString& id)
{
    const qsizetype dot = id.lastIndexOf(u'.');
    // "viewer.copy" gives "copy". Ids that differ only before the last dot share one settings
    // entry.
    return dot < 0 ? id : id.mid(dot + 1);
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
        || key == Qt::Key_AltGr;
}

// Parsing a bad text reports no error but can leave an unknown key or a bare modifier in the
// sequence, so the keys are checked here.
bool isUsable(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        return false;
    // "Ctrl+K, Ctrl+C" has a count of 2; one bad chord rejects the whole sequence.
    for (int i = 0; i < sequence.count(); ++i) {
        const int key = sequence[i].key();
        if (key == 0 || key == Qt::Key_unknown || isModifierKey(key))
            return false;
    }
    return true;
}

} // namespace

ActionRegistry::ActionRegistry(QWidget* host)
    : hostWidget(host)
{
}

ActionRegistry::~ActionRegistry()
{
    // The actions are ours although their parent is the host widget.
    for (const QPointer<QAction>& action : std::as_const(actions)) {
        // The pointer is null when the host was destroyed first and took its child actions with
        // it.
        if (!action)
            continue;
        if (hostWidget)
            hostWidget->removeAction(action);
        delete action.data();
    }
}

QAction* ActionRegistry::registerAction(const QString& id, const QString& text, const QKeySequence& defaultShortcut,
                                        std::function<void()> callback, bool checkable)
{
    return registerAction(ActionDescriptor{id, text, defaultShortcut, std::move(callback), checkable});
}

// An empty id gives nullptr. A known id gives the action already there, unchanged: the new text,
// callback and shortcut are ignored.
QAction* ActionRegistry::registerAction(const ActionDescriptor& descriptor)
{
    const QString& id = descriptor.id;
    if (id.isEmpty())
        return nullptr;

    if (actions.contains(id)) {
        if (QAction* existing = actions.value(id))
            return existing;
        // Deleted behind our back: forget it and register afresh.
        actions.remove(id);
        defaultShortcuts.remove(id);
        effectiveShortcuts.remove(id);
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        // Gives up the shortcuts the id had claimed. erase() returns the next iterator, so the
        // loop advances by itself only when nothing was erased.
        for (auto it = shortcutOwners.begin(); it != shortcutOwners.end();) {
            it = it.value() == id ? shortcutOwners.erase(it) : std::next(it);
        }
    }

    QObject* parent = hostWidget ? static_cast<QObject*>(hostWidget.data()) : static_cast<QObject*>(this);
    auto* action = new QAction(descriptor.text, parent);
    action->setObjectName(id);
    action->setCheckable(descriptor.checkable);
    // Only while the focus is inside the host, so two viewers do not fight.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (hostWidget)
        hostWidget->addAction(action);
    // The lambda holds its own copy of the callback and drops the checked flag, so the callback of
    // a checkable action has to ask the action for its state.
    if (descriptor.callback)
        connect(action, &QAction::triggered, this, [callback = descriptor.callback] { callback(); });

    actions.insert(id, action);
    defaultShortcuts.insert(id, descriptor.defaultShortcut);
    ids.push_back(id);
    resolveAndApplyShortcut(id, action, descriptor.defaultShortcut);
    return action;
}

QAction* ActionRegistry::action(const QString& id) const
{
    // An unknown id gives a null QPointer, hence nullptr.
    return actions.value(id).data();
}

QKeySequence ActionRegistry::shortcut(const QString& id)
{
    return effectiveShortcuts.value(id);
}

QString ActionRegistry::shortcutNativeText(const QString& id)
{
    const QKeySequence sequence = effectiveShortcuts.value(id);
    return sequence.isEmpty() ? QString() : sequence.toString(QKeySequence::NativeText);
}

const std::vector<QString>& ActionRegistry::registeredIds() const
{
    return ids;
}

void ActionRegistry::resolveAndApplyShortcut(const QString& id, QAction* action, const QKeySequence& defaultShortcut)
{
    QKeySequence result = defaultShortcut;

    QString override = userOverrides.value(settingsKey(id));
    // The short key wins over the full id. The test is for presence, not for content: an entry
    // that is there but empty hides the full id's entry and leaves the default in force.
    if (!userOverrides.contains(settingsKey(id)))
        override = userOverrides.value(id);
    if (!override.isEmpty()) {
        QKeySequence parsed = QKeySequence::fromString(override, QKeySequence::PortableText);
        // Portable text is the form saveDefaultsIfMissing() writes; the native form is tried
        // second, for entries written as the platform displays them.
        if (!isUsable(parsed))
            parsed = QKeySequence::fromString(override, QKeySequence::NativeText);
        if (isUsable(parsed)) {
            result = parsed;
        } else {
            // Remembered by id and text, so loading the same settings again does not repeat the
            // warning.
            const QString warningKey = id + u':' + override;
            if (!invalidWarningsIssued.contains(warningKey)) {
                invalidWarningsIssued.insert(warningKey);
                qWarning() << "[ActionRegistry] Invalid shortcut" << override << "for action" << id
                           << "- falling back to default";
            }
        }
    }

    effectiveShortcuts.insert(id, result);
    action->setShortcut(result);

    const QString portable = result.toString(QKeySequence::PortableText);
    if (result.isEmpty() || portable.isEmpty())
        return;
    // The first action to resolve a shortcut owns it. A later one still keeps the shortcut set
    // above; the clash is only logged, once for each pair and shortcut.
    const auto owner = shortcutOwners.constFind(portable);
    if (owner == shortcutOwners.constEnd()) {
        shortcutOwners.insert(portable, id);
        return;
    }
    if (owner.value() == id)
        return;
    const QString warningKey = owner.value() + u':' + id + u':' + portable;
    if (!duplicateWarningsIssued.contains(warningKey)) {
        duplicateWarningsIssued.insert(warningKey);
        qWarning() << "[ActionRegistry] Duplicate shortcut" << portable << "between action" << owner.value()
                   << "and action" << id;
    }
}

void ActionRegistry::loadShortcuts(QSettings& settings)
{
    // Cleared first, so that an entry removed from the settings brings back the default.
    userOverrides.clear();
    settings.beginGroup(kShortcutsGroup);
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        // An unquoted multi-chord value ("Ctrl+K, Ctrl+C") reads back from
        // the INI file as a list; join it again rather than losing it.
        const QVariant value = settings.value(key);
        const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1String(", "))
                                                                      : value.toString();
        userOverrides.insert(key, text.trimmed());
    }
    settings.endGroup();

    // Claims are rebuilt in order of registration; old ones would report a clash when a shortcut
    // has merely moved from one action to another.
    shortcutOwners.clear();
    for (const QString& id : ids) {
        if (QAction* action = actions.value(id))
            resolveAndApplyShortcut(id, action, defaultShortcuts.value(id));
    }
}

void ActionRegistry::saveDefaultsIfMissing(QSettings& settings)
{
    settings.beginGroup(kShortcutsGroup);
    for (const QString& id : ids) {
        const QKeySequence fallback = defaultShortcuts.value(id);
        // Writes the default, not the shortcut in force. An existing entry stays even if it is
        // empty, and an action without a default gets none.
        if (!settings.contains(settingsKey(id)) && !fallback.isEmpty())
            settings.setValue(settingsKey(id), fallback.toString(QKeySequence::PortableText));
    }
    settings.endGroup();
}

} // namespace bso::ui
