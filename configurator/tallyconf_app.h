#pragma once

#include "configurator/dialog_view.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/service_manager.h"
#include "shared/kelm_debug_log.h"
#include "shared/kelm_service.h"

#include <string>

namespace kelm {

// tallyconf's program start: the edit record loaded from KELM.conf, then the dialog, modal, until
// it closes.
class CtallyconfApp {
public:
    // errorBoxes shows the configuration reader's "Error" boxes.
    CtallyconfApp(std::string programDirectory, platform::MessageBox& errorBoxes,
                  const platform::ServiceManager& services, const platform::Clock& clock = platform::systemClock());

    // Runs the whole program over view; the dialog's result is not used.
    int InitInstance(DialogView& view);

    CKelmService& editRecord() { return editRecord_; }

private:
    CKelmDebugLog log_;
    CKelmService editRecord_;
    const platform::ServiceManager& services_;
};

} // namespace kelm
