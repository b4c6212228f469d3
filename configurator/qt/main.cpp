// tallyconf: the administrator's dialog for the metering service.
#include "configurator/qt/qt_message_box.h"
#include "configurator/qt/tallyconf_window.h"
#include "configurator/tallyconf_app.h"
#include "platform/program_dir.h"
#include "platform/service_manager.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName("kelm-tallyconf");

    using kelm::platform::ServiceManager;
    const ServiceManager services(std::string(ServiceManager::kSystemctl), std::string(ServiceManager::kUnitDirectory),
                                  std::string(ServiceManager::kSystemdRunDirectory), ::geteuid() == 0);
    kelm::QtMessageBox errorBoxes;
    kelm::CtallyconfApp tallyconf(kelm::platform::programDirectory(), errorBoxes, services);
    kelm::TallyconfWindow window;
    return tallyconf.InitInstance(window);
}
