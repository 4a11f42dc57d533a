/*
 * Gives assistive technology an interface for each QAction that has an object name and sits in a
 * QMenu or QMenuBar, reporting its mnemonic-free text as name, object name as description and
 * shortcut as accelerator. For every other object the factory returns nullptr, so Qt's usual
 * interface applies. Action and owner are held through QPointer, so isValid turns false once
 * either goes, and every query reads the action live.
 */
#include "platform/widgets/NamedActions.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

QWidget *ownerOf(QAction *action)
{
    // Takes the first menu or menu bar among the action's associated objects; an action shown in
    // several menus is reported under that one only.
    for (QObject *o : action->associatedObjects())
        if (qobject_cast<QMenu *>(o) || qobject_cast<QMenuBar *>(o))
            return static_cast<QWidget *>(o);
    return nullptr;
}

QString withoutMnemonic(QString text)
{
    // The search restarts after the removed position, so the character that followed an ampersand
    // is skipped: "&&" keeps one literal ampersand, and "Save && &Quit" becomes "Save & Quit".
    for (qsizetype i = text.indexOf(u'&'); i >= 0 && i < text.size(); i = text.indexOf(u'&', i + 1))
        text.remove(i, 1);
    return text;
}

class NamedMenuItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    NamedMenuItem(QWidget *owner, QAction *action) : m_owner(owner), m_action(action) {}

    bool isValid() const override { return m_action && m_owner; }
    QObject *object() const override { return m_action; }
    QWindow *window() const override { return m_owner ? m_owner->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_owner); }
    // A submenu is the item's only child, at index 0.
    QAccessibleInterface *child(int index) const override
    {
        QMenu *menu = m_action->menu();
        return index == 0 && menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    int childCount() const override { return m_action->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && m_action->menu() && child->object() == m_action->menu() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return withoutMnemonic(m_action->text());
        case QAccessible::Description:
            return m_action->objectName();
        case QAccessible::Accelerator:
            return m_action->shortcut().toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        QRect r;
        if (auto *menu = qobject_cast<QMenu *>(m_owner))
            r = menu->actionGeometry(m_action);
        else if (auto *bar = qobject_cast<QMenuBar *>(m_owner))
            r = bar->actionGeometry(m_action);
        // Action geometry is relative to the owner; an action not laid out there gives an invalid
        // rect, which is reported as an empty one.
        return r.isValid() ? QRect(m_owner->mapToGlobal(r.topLeft()), r.size()) : QRect();
    }
    QAccessible::Role role() const override
    {
        return m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        // An item counts as hidden whenever its menu is hidden, even if the action itself is
        // visible.
        if (!m_owner->isVisible() || !m_action->isVisible())
            s.invisible = true;
        if (!m_action->isEnabled() || m_action->isSeparator())
            s.disabled = true;
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        s.hasPopup = m_action->menu() != nullptr;
        // Focus follows the menu's highlighted action; items in a menu bar are never reported as
        // focused.
        if (auto *menu = qobject_cast<QMenu *>(m_owner); menu && menu->activeAction() == m_action)
            s.focused = true;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        // Offers at most one action: show the submenu for items that have one, press for the rest.
        // Disabled items and separators offer none.
        if (!m_action->isEnabled() || m_action->isSeparator())
            return {};
        return {m_action->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (!m_action->isEnabled())
            return;
        if (name == pressAction())
            m_action->trigger();
        else if (name == showMenuAction() && m_action->menu())
            m_action->menu()->popup(rect().bottomLeft());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QWidget> m_owner;
    QPointer<QAction> m_action;
};

QAccessibleInterface *namedActionFactory(const QString &, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    if (!action || action->objectName().isEmpty())
        return nullptr;
    QWidget *owner = ownerOf(action);
    return owner ? new NamedMenuItem(owner, action) : nullptr;
}

} // namespace

void installNamedActionAccessibility()
{
    // Repeated calls do nothing after the first.
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(namedActionFactory);
        installed = true;
    }
}
