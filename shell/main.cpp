/*
 * Starts Qt, builds the application on its platform services, hands it the arguments minus the
 * program name, and returns 1 if its start fails, otherwise runs the event loop.
 */
#include <QApplication>
#include <QIcon>

#include "shell/molvane_app.h"
#include "shell/qt_platform_services.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Molvane");
    QApplication::setWindowIcon(QIcon(":/icons/molvane.png"));

    molvane::QtPlatformServices services;
    molvane::CMolvaneApp app(services);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments))
        return 1;
    return QApplication::exec();
}
