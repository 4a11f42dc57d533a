#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Every modal box of the program goes through here, so a test can answer them.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual void showMessage(QWidget *parent, const QString &text) = 0;
    virtual bool confirm(QWidget *parent, const QString &text) = 0;
    // The text entered, or nothing when the user cancels.
    virtual std::optional<QString> inputBox(QWidget *parent, const QString &caption, const QString &prompt,
                                            const QString &value, bool masked) = 0;
    // An empty text when the user cancels.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter) = 0;

    // Runs an event handler; any error it raises ends the handler and is shown with its own text,
    // after which the program goes on.
    void guarded(QWidget *parent, const std::function<void()> &handler);
};

// The real boxes.
class QtDialogs : public Dialogs
{
public:
    void showMessage(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
    std::optional<QString> inputBox(QWidget *parent, const QString &caption, const QString &prompt,
                                    const QString &value, bool masked) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                         const QString &filter) override;
};
