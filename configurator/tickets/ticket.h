#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kelm::tickets {

// One CallAccounting element of a collector file, its texts in UTF-8. A text is absent when the
// element (or the attribute) is missing, empty when it is there without text.
struct Ticket {
    static constexpr std::size_t kTexts = 5;
    // The child elements in the order the service writes them.
    static constexpr std::array<std::string_view, kTexts> kElements{"DirNumber", "initialDest", "CorrNumber",
                                                                    "DateOfBegin", "DateOfEnd"};
    enum Text : std::size_t { DirNumber, InitialDest, CorrNumber, DateOfBegin, DateOfEnd };

    std::array<std::optional<std::string>, kTexts> texts;
    std::optional<std::string> subscriber;
    // Some byte of the file could not be converted and stands as \xNN in a text.
    bool unconverted = false;

    const std::string& text(Text which) const
    {
        static const std::string kNone;
        return texts[which] ? *texts[which] : kNone;
    }
    bool operator==(const Ticket&) const = default;
};

} // namespace kelm::tickets
