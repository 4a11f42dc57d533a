#include "app/Quillmoor.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillmoor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmoor"));
    // The main window decides when the program ends (frame close or its "Close" button).
    QApplication::setQuitOnLastWindowClosed(false);
    HttpClient::globalInit();

    QtDialogs dialogs;
    Quillmoor program(dialogs);
    program.start();
    return app.exec();
}
