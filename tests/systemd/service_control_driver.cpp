// tallyconf's dialog logic run as tallyconf runs it, with the real systemctl, but with a view that
// prints what the window would show. Run inside the test container:
//   service_control_driver open|start|stop
// opens the dialog (registering the service when it is missing), clicks the button named, and
// prints the lamp, the Start and Stop buttons, the notice and every message box.
#include "configurator/tallyconf_app.h"
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/service_manager.h"
#include "tests/configurator/fake_dialog_view.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* click = argc == 2 ? argv[1] : "";
    if (std::strcmp(click, "open") != 0 && std::strcmp(click, "start") != 0 && std::strcmp(click, "stop") != 0) {
        std::fprintf(stderr, "usage: service_control_driver open|start|stop\n");
        return 2;
    }
    using kelm::platform::ServiceManager;
    const ServiceManager services(std::string(ServiceManager::kSystemctl), std::string(ServiceManager::kUnitDirectory),
                                  std::string(ServiceManager::kSystemdRunDirectory), ::geteuid() == 0);
    kelm::platform::ConsoleMessageBox errorBoxes;
    kelm::CtallyconfApp app(kelm::platform::programDirectory(), errorBoxes, services);
    kelm::test::FakeDialogView view;
    view.session = [&] {
        if (std::strcmp(click, "start") == 0)
            view.presenter().OnBnClickedStart();
        else if (std::strcmp(click, "stop") == 0)
            view.presenter().OnBnClickedStop();
    };
    app.InitInstance(view);

    const char* lamp = view.lamp == kelm::Lamp::Running      ? "running"
                       : view.lamp == kelm::Lamp::NotRunning ? "notrunning"
                                                             : "unknown";
    std::printf("lamp=%s start=%s stop=%s\n", lamp, view.isEnabled(kelm::ControlId::Start) ? "on" : "off",
                view.isEnabled(kelm::ControlId::Stop) ? "on" : "off");
    if (!view.notice.empty())
        std::printf("notice=%s\n", view.notice.c_str());
    for (const auto& message : view.messages)
        std::printf("message=%s\n", message.text.c_str());
    return 0;
}
