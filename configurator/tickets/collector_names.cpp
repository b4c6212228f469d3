/*
 * Parses the names of the collector's files and sorts them into the order they were given.
 * parseCollectorFileName strips base and the extension and classifies the rest as the collector
 * file (empty), a kept-aside file or a backup; stampAndNumber reads the shared time-and-number
 * tail.
 */
#include "configurator/tickets/collector_names.h"

#include <algorithm>
#include <tuple>

namespace kelm::tickets {

namespace {

constexpr std::string_view kExtension = ".xml";
constexpr std::string_view kKeptAside = ".damaged";

bool digitsOnly(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "_yyyymmdd_hhmmss" then "" or "_N" (1 to 6 digits), the name's rest once base and the extension
// are taken off.
std::optional<CollectorFileName> stampAndNumber(std::string_view rest, CollectorFileName::Kind kind)
{
    // Example: "_20090305_140709_2" passes the fixed 16-character check, gives stamp
    // "20090305_140709", and leaves "_2" for the number.
    if (rest.size() < 16 || rest[0] != '_' || rest[9] != '_' || !digitsOnly(rest.substr(1, 8)) ||
        !digitsOnly(rest.substr(10, 6)))
        return std::nullopt;
    CollectorFileName name{kind, std::string(rest.substr(1, 15)), 0};
    const std::string_view number = rest.substr(16);
    if (number.empty())
        return name;
    // At most '_' and 6 digits, so stoul cannot overflow unsigned.
    if (number[0] != '_' || number.size() > 7 || !digitsOnly(number.substr(1)))
        return std::nullopt;
    name.number = static_cast<unsigned>(std::stoul(std::string(number.substr(1))));
    return name;
}

} // namespace

bool operator<(const CollectorFileName& a, const CollectorFileName& b)
{
    const bool aCurrent = a.kind == CollectorFileName::Kind::Current;
    const bool bCurrent = b.kind == CollectorFileName::Kind::Current;
    // Being Current leads the tuple, so the collector file sorts after every other name. The
    // fixed-width stamp sorts as a string in time order, and Backup comes before KeptAside by the
    // enum's order.
    return std::tie(aCurrent, a.stamp, a.kind, a.number) < std::tie(bCurrent, b.stamp, b.kind, b.number);
}

std::optional<CollectorFileName> parseCollectorFileName(std::string_view name, std::string_view base)
{
    // The length check keeps base and extension from overlapping: with base "a.xml", the name
    // "a.xml" starts and ends right but is too short.
    if (base.empty() || name.size() < base.size() + kExtension.size() || !name.starts_with(base) ||
        !name.ends_with(kExtension))
        return std::nullopt;
    std::string_view rest = name.substr(base.size(), name.size() - base.size() - kExtension.size());
    if (rest.empty())
        return CollectorFileName{};
    if (rest.starts_with(kKeptAside))
        return stampAndNumber(rest.substr(kKeptAside.size()), CollectorFileName::Kind::KeptAside);
    return stampAndNumber(rest, CollectorFileName::Kind::Backup);
}

std::string collectorFileName(std::string_view base)
{
    return std::string(base) + std::string(kExtension);
}

} // namespace kelm::tickets
