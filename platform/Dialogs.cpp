/*
 * Implements the error guard shared by every Dialogs and the Qt boxes behind QtDialogs, whose
 * message and question boxes are titled with the application's display name. guarded catches only
 * std::exception and its subclasses, so other thrown types pass through it.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <exception>

void Dialogs::guarded(QWidget *parent, const std::function<void()> &handler)
{
    try {
        // When the handler throws, its remaining steps are skipped and only the exception's own
        // text is shown, converted from UTF-8.
        handler();
    } catch (const std::exception &e) {
        showMessage(parent, QString::fromUtf8(e.what()));
    }
}

void QtDialogs::showMessage(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

bool QtDialogs::confirm(QWidget *parent, const QString &text)
{
    // Any answer other than Yes counts as false.
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::inputBox(QWidget *parent, const QString &caption, const QString &prompt,
                                           const QString &value, bool masked)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt,
                                               masked ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    // ok is false only on cancel; an accepted empty text still returns a value, so callers can
    // tell the two apart.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtDialogs::openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString QtDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}
