// A Qt plugin that a caller plants in a directory of their own: its metadata offers it as the X11
// platform, which every dialog on X11 looks for, and loading it leaves a marker file beside it
// (in ../markers/, named after the loading process's user). Nothing else.
#include <QObject>
#include <QtPlugin>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

__attribute__((constructor)) void leaveMarker()
{
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&leaveMarker), &self) == 0 || self.dli_fname == nullptr)
        return;
    std::string path = self.dli_fname;
    path.erase(path.rfind('/'));                    // .../planted/platforms
    path.erase(path.rfind('/'));                    // .../planted
    path += "/markers/loaded-by-" + std::to_string(::getuid());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

class PlantedPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "planted_plugin.json")
};

#include "planted_plugin.moc"
