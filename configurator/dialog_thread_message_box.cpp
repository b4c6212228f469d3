#include "configurator/dialog_thread_message_box.h"

#include <string>

namespace kelm {

void DialogThreadMessageBox::showError(std::string_view caption, std::string_view text)
{
    // Copies: the task may still be queued when this call has given up waiting.
    view_.runOnDialogThread([this, caption = std::string(caption), text = std::string(text)] {
        view_.endWaitCursor();
        target_.showError(caption, text);
        view_.beginWaitCursor();
    });
}

} // namespace kelm
