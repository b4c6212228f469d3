// tallyconf: the administrator's dialog for the metering service.
#include "configurator/qt/qt_message_box.h"
#include "configurator/qt/tallyconf_window.h"
#include "configurator/root_start.h"
#include "configurator/tallyconf_app.h"
#include "platform/program_dir.h"
#include "platform/root_runtime_dir.h"
#include "platform/service_manager.h"

#include <QApplication>
#include <cstdio>
#include <optional>
#include <unistd.h>

// The process environment, handed to rootEnvironment to build the environment a root run keeps.
extern char** environ;

int main(int argc, char** argv)
{
    // Run as root, the toolkit gets nothing of the caller's: no option, no variable of its own.
    const bool root = ::geteuid() == 0;
    // Declared before the application, so it is destroyed after it and its path stays valid for
    // the toolkit's whole run.
    std::optional<kelm::platform::RootRuntimeDirectory> runtimeDirectory;
    int toolkitArgc = argc;
    // A writable name with a null terminator, since QApplication takes char** and needs argc and
    // argv to outlive it.
    char ownName[] = "tallyconf";
    char* ownArgv[] = {ownName, nullptr};
    char** toolkitArgv = argv;
    if (root) {
        if (const auto refusal = kelm::rootArgumentRefusal(argc)) {
            std::fprintf(stderr, "%s\n", refusal->c_str());
            // Exit status 2 when a root run gets arguments it refuses, before the toolkit starts.
            return 2;
        }
        runtimeDirectory.emplace();
        kelm::replaceEnvironment(kelm::rootEnvironment(environ, kelm::rootHomeDirectory(), runtimeDirectory->path()));
        toolkitArgc = 1;
        toolkitArgv = ownArgv;
    }

    QApplication application(toolkitArgc, toolkitArgv);
    QGuiApplication::setDesktopFileName("kelm-tallyconf");

    using kelm::platform::ServiceManager;
    const ServiceManager services(std::string(ServiceManager::kSystemctl), std::string(ServiceManager::kUnitDirectory),
                                  std::string(ServiceManager::kSystemdRunDirectory), root);
    kelm::QtMessageBox errorBoxes;
    kelm::CtallyconfApp tallyconf(kelm::platform::programDirectory(), errorBoxes, services);
    kelm::TallyconfWindow window;
    // InitInstance's result becomes the exit status.
    return tallyconf.InitInstance(window);
}
