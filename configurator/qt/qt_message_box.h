#pragma once

#include "platform/message_box.h"

namespace kelm {

// The configuration reader's "Error" boxes in tallyconf: real modal boxes, owned by no window,
// shown also before the dialog opens.
class QtMessageBox final : public platform::MessageBox {
public:
    void showError(std::string_view caption, std::string_view text) override;
};

} // namespace kelm
