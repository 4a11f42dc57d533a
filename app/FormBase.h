#pragma once

#include "app/Forms.h"

#include <QDialog>
#include <QWidget>

// Common ground of the program's windows: a top-level window that lives as long as the
// program and reaches the others through Forms. Every window but the main one has the main
// window as parent, so tool windows stay above it and modal ones centre on it.
template <typename Base> class FormBase : public Base
{
public:
    FormBase(Forms &forms, const char *className, const QString &caption, Qt::WindowFlags flags = Qt::Window)
        : Base(forms.mainWindow, flags), m_forms(forms)
    {
        Base::setObjectName(QString::fromLatin1(className));
        Base::setAccessibleDescription(QString::fromLatin1(className));
        Base::setWindowTitle(caption);
    }

protected:
    Forms &forms() const { return m_forms; }
    Dialogs &dialogs() const { return *m_forms.dialogs; }

private:
    Forms &m_forms;
};

using Form = FormBase<QWidget>;
using ModalForm = FormBase<QDialog>;
