#pragma once

#include "app/Forms.h"

#include <memory>

class QWidget;

// The program: its nine windows, created in a fixed order and kept until it ends. Tests build
// a fresh one for a fresh program state.
class Quillmoor
{
public:
    explicit Quillmoor(Dialogs &dialogs);
    ~Quillmoor();
    Quillmoor(const Quillmoor &) = delete;
    Quillmoor &operator=(const Quillmoor &) = delete;

    Forms &forms() { return m_forms; }
    // Shows the main window; the others appear when their commands show them.
    void start();

private:
    Forms m_forms;
    std::unique_ptr<QWidget> m_windows[9];
};
