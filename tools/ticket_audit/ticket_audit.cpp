/*
 * Compares the calls of a simulated PBX journal with the tickets written to collector XML files.
 * readJournal turns journal records into five-text keys, and readTickets collects tickets from the
 * backups in order of modification time and then from the current file. audit looks up each ticket
 * among the calls by exact equality of all five texts and counts duplicates, order breaks, foreign
 * tickets and calls without tickets.
 */
#include "tools/ticket_audit/ticket_audit.h"

#include "store/xml_list_file.h"
#include "tools/pbxsim/start_log.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace kelm::tools {

namespace {

// Read as a stream: a collector file of any size is audited in one pass.
void appendTickets(const std::filesystem::path& file, std::vector<CallTexts>& tickets)
{
    // The child element names are listed in CallTexts order, which the callback relies on when it
    // copies texts[0] to texts[4].
    const store::XmlListNames names{
        "CallAccountingList", "CallAccounting", {"DirNumber", "initialDest", "CorrNumber", "DateOfBegin", "DateOfEnd"}};
    std::vector<CallTexts> found;
    const auto read = store::XmlListFile::read(file.string(), names, [&](const std::vector<std::string>& texts) {
        found.push_back({texts[0], texts[1], texts[2], texts[3], texts[4]});
    });
    // Tickets collected go into a separate buffer first, so a file that does not load fully
    // contributes none of them.
    if (read.status == store::XmlLoadStatus::Loaded)
        tickets.insert(tickets.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

} // namespace

std::vector<CallTexts> readJournal(const std::filesystem::path& journal)
{
    // The journal is in the start log's form. A line the audit cannot read would hide a call from
    // it: better no audit than a wrong one.
    std::string error;
    const auto records = pbxsim::readStartLog(journal.string(), error);
    if (!records)
        throw std::runtime_error(error);
    std::vector<CallTexts> calls;
    calls.reserve(records->size());
    for (const auto& call : *records)
        calls.push_back({call.dirNumber.value_or(""), call.initialDest.value_or(""), call.corrNumber.value_or(""),
                         call.dateOfBegin.value_or(""), call.dateOfEnd.value_or("")});
    return calls;
}

std::vector<CallTexts> readTickets(const std::filesystem::path& directory, const std::string& base)
{
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> backups;
    std::error_code error;
    // With an error_code, an unreadable directory yields no backups instead of throwing, and the
    // collector file itself is still tried.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        // The name must start with base followed by "_" and end in ".xml". For example,
        // TicketCollector_3.xml matches, while TicketCollector.xml does not.
        if (entry.is_regular_file() && name.rfind(base + "_", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".xml") == 0)
            backups.emplace_back(entry.last_write_time(), entry.path());
    }
    // The pairs sort by write time first, and ties are broken by path.
    std::sort(backups.begin(), backups.end());
    std::vector<CallTexts> tickets;
    for (const auto& backup : backups)
        appendTickets(backup.second, tickets);
    appendTickets(directory / (base + ".xml"), tickets);
    return tickets;
}

Audit audit(const std::vector<CallTexts>& calls, const std::vector<CallTexts>& tickets)
{
    Audit result;
    result.callsMade = calls.size();
    result.tickets = tickets.size();
    std::map<CallTexts, std::size_t> index;
    // emplace keeps the first index of identical calls. A repeated identical call can therefore
    // never be ticketed, and counts as missing or not yet fetched.
    for (std::size_t i = 0; i < calls.size(); ++i)
        index.emplace(calls[i], i);

    std::vector<bool> ticketed(calls.size(), false);
    long newest = -1;
    long previous = -1;
    // Example: with calls 0 to 3 and tickets for calls 0, 2, 1 and 2, the ticket for 1 is out of
    // order (1 < 2) and the last ticket for 2 is a duplicate. newest is 2, so call 3 is not yet
    // fetched and nothing is missing.
    for (const auto& ticket : tickets) {
        const auto found = index.find(ticket);
        if (found == index.end()) {
            ++result.foreign;
            continue;
        }
        const long i = static_cast<long>(found->second);
        // A duplicate is not also counted as out of order. previous moves on every matched ticket,
        // so order is always judged against the ticket just before.
        if (ticketed[found->second])
            ++result.duplicates;
        else if (i < previous)
            ++result.outOfOrder;
        ticketed[found->second] = true;
        previous = i;
        newest = std::max(newest, i);
    }
    // With no matched ticket, newest stays -1 and every call counts as not yet fetched.
    for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
        if (i > newest)
            ++result.notYetFetched;
        else if (!ticketed[static_cast<std::size_t>(i)])
            ++result.missing;
    }
    return result;
}

// Writes one line without a trailing newline.
std::ostream& operator<<(std::ostream& out, const Audit& a)
{
    return out << "calls made " << a.callsMade << ", tickets " << a.tickets << ", duplicates " << a.duplicates
               << ", missing " << a.missing << ", out of order " << a.outOfOrder << ", unknown " << a.foreign
               << ", not yet fetched " << a.notYetFetched;
}

} // namespace kelm::tools
