#include "tests/tickets/service_writer.h"

#include <unistd.h>

namespace kelm::test {

// The system calls, with a look at the files in the middle of a move; with linkFallback the move
// is link(2) and unlink(2), as on file systems without RENAME_NOREPLACE. Nothing is synced: what a
// reader sees does not depend on it, and the tests run many saves.
class ServiceWriter::MoveOps final : public platform::FileOps {
public:
    MoveOps(const ServiceWriter& writer, bool linkFallback) : writer_(writer), linkFallback_(linkFallback) {}

    int fsync(int) override { return 0; }
    int syncDirectory(const std::string&) override { return 0; }

    int renameNoReplace(const std::string& from, const std::string& to) override
    {
        // Only the moves of the collector file itself, not the temporary file of a new one.
        const bool collector = from.ends_with("/TicketCollector.xml");
        int rc = 0;
        if (!linkFallback_) {
            rc = FileOps::renameNoReplace(from, to);
        } else {
            if (::link(from.c_str(), to.c_str()) != 0)
                return -1;
            if (collector && writer_.whileMoving)
                writer_.whileMoving();
            rc = ::unlink(from.c_str());
        }
        if (rc == 0 && collector && writer_.whileMoving)
            writer_.whileMoving();
        return rc;
    }

private:
    const ServiceWriter& writer_;
    bool linkFallback_;
};

ServiceWriter::ServiceWriter(std::string directory, int maxTicket, bool linkFallback)
    : directory_(std::move(directory)), ops_(std::make_unique<MoveOps>(*this, linkFallback)), log_(directory_, clock_)
{
    settings_.collectorFile = "TicketCollector";
    settings_.maxTicket = maxTicket;
    restart();
}

ServiceWriter::~ServiceWriter() = default;

void ServiceWriter::restart(std::size_t maxFileBytes)
{
    collector_.reset();
    collector_ = std::make_unique<CKelmMetering>(settings_, log_, directory_, clock_, *ops_, maxFileBytes);
    collector_->Initialization();
}

std::string ServiceWriter::corrNumber(int n)
{
    return "06" + std::to_string(n);
}

void ServiceWriter::write(int count)
{
    // The PBX lists its newest call first.
    std::vector<CallLogEntry> entries;
    for (int n = written_ + count; n > written_; --n) {
        CallLogEntry entry;
        entry.id = CallId{1000 + n, n};
        entry.texts = {std::to_string(200 + n % 3), "300", corrNumber(n), "2008-12-09 18:31:02", "2008-12-09 18:33:10"};
        entries.push_back(std::move(entry));
    }
    collector_->OutputXML(entries);
    written_ += count;
}

} // namespace kelm::test
