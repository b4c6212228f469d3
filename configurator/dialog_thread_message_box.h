#pragma once

#include "configurator/dialog_view.h"
#include "platform/message_box.h"

#include <string_view>

namespace kelm {

// The configuration reader's boxes for a record that is loaded off the dialog's thread (the
// connection test's): each box is shown by target on the dialog's thread while the work waits for
// it to be answered, with the normal cursor; none once the work is asked to stop.
class DialogThreadMessageBox final : public platform::MessageBox {
public:
    DialogThreadMessageBox(DialogView& view, platform::MessageBox& target) : view_(view), target_(target) {}

    void showError(std::string_view caption, std::string_view text) override;

private:
    DialogView& view_;
    platform::MessageBox& target_;
};

} // namespace kelm
