/*
 * Builds one pipeline for three commands: a CollectorDirectory for the options' directory and base
 * name, a TicketFeed reading it, and a FilteredSink. The sink counts every ticket the feed hands
 * out, applies the TicketFilter, and passes those it accepts to a TicketWriter or a TicketSummary.
 * exportTickets and summarizeTickets make a single feed step. followTickets repeats steps, waiting
 * on a DirectoryWatch between them, until a stop is requested. Each flushes the output and reports
 * through ExportResult whether every file was read whole and everything written.
 */
#include "configurator/tickets/ticket_export.h"

#include "configurator/tickets/collector_directory.h"
#include "configurator/tickets/directory_watch.h"
#include "configurator/tickets/ticket_feed.h"
#include "store/collector_files.h"

namespace kelm::tickets {

namespace {

// The filter in front of a consumer, counting what it sees.
class FilteredSink {
public:
    FilteredSink(const ExportOptions& options, std::function<void(const store::Ticket&, std::string_view)> take)
        : filter_(options.filter), take_(std::move(take))
    {
    }

    void operator()(const store::Ticket& ticket, std::string_view fileName)
    {
        // tickets counts every ticket handed out; written counts only those the filter accepts.
        ++result_.tickets;
        if (!filter_.accepts(ticket)) {
            // Counted only when the period alone kept a ticket out for an unreadable beginning, so
            // that finish says so in one line.
            undated_ += filter_.leftOutUndated(ticket) ? 1 : 0;
            return;
        }
        ++result_.written;
        take_(ticket, fileName);
    }

    // Says what the period filter left out for want of a readable beginning.
    ExportResult finish(bool complete, std::ostream& err) const
    {
        if (undated_ > 0)
            err << undated_ << " tickets whose DateOfBegin cannot be read are not within --from/--to, and not listed\n";
        ExportResult result = result_;
        result.complete = complete;
        return result;
    }

private:
    // A reference into the options, which must outlive the sink.
    const TicketFilter& filter_;
    std::function<void(const store::Ticket&, std::string_view)> take_;
    ExportResult result_;
    std::uint64_t undated_ = 0;
};

bool outputWritten(std::ostream& out, std::ostream& err)
{
    // Flushing before the state test makes write failures still held in the buffer show up.
    out.flush();
    if (out)
        return true;
    err << "the output could not be written\n";
    return false;
}

} // namespace

ExportOptions exportOptionsFor(const MeteringSettings& metering, const std::string& programDirectory)
{
    ExportOptions options;
    options.directory = store::collectorDirectory(metering.collectorDir.view(), programDirectory);
    options.base = metering.collectorFile.view();
    return options;
}

ExportResult exportTickets(const ExportOptions& options)
{
    const CollectorDirectory files(options.directory, options.base);
    TicketFeed feed(files, *options.err);
    TicketWriter writer(options.ticketFormat, *options.out);
    // The CSV header goes out even when no file can be read.
    writer.begin();
    FilteredSink sink(options, [&](const store::Ticket& ticket, std::string_view name) { writer.write(ticket, name); });
    // std::ref makes the std::function hold a reference to this sink rather than a copy, so the
    // counts finish reads are the ones step updated.
    bool complete = feed.step(std::ref(sink));
    // outputWritten comes first so that it runs even after an incomplete step.
    complete = outputWritten(*options.out, *options.err) && complete;
    return sink.finish(complete, *options.err);
}

ExportResult followTickets(const ExportOptions& options, std::stop_token stop)
{
    const CollectorDirectory files(options.directory, options.base);
    TicketFeed feed(files, *options.err);
    TicketWriter writer(options.ticketFormat, *options.out);
    writer.begin();
    FilteredSink sink(options, [&](const store::Ticket& ticket, std::string_view name) { writer.write(ticket, name); });
    DirectoryWatch watch(
        options.directory,
        [&](std::string_view name) { return store::parseCollectorFileName(name, options.base).has_value(); }, stop);
    bool complete = true;
    for (;;) {
        // Once a step fails, complete stays false for the rest of the follow.
        complete = feed.step(std::ref(sink)) && complete;
        if (!outputWritten(*options.out, *options.err)) {
            complete = false;
            break;
        }
        // Checked both before and after the wait, so a stop during the wait ends without another
        // step.
        if (stop.stop_requested())
            break;
        watch.wait(options.pollInterval);
        if (stop.stop_requested())
            break;
    }
    return sink.finish(complete, *options.err);
}

ExportResult summarizeTickets(const ExportOptions& options)
{
    const CollectorDirectory files(options.directory, options.base);
    TicketFeed feed(files, *options.err);
    TicketSummary summary(options.period);
    FilteredSink sink(options, [&](const store::Ticket& ticket, std::string_view) { summary.add(ticket); });
    bool complete = feed.step(std::ref(sink));
    // Written once, after the single step has added every accepted ticket.
    summary.write(options.summaryFormat, *options.out);
    complete = outputWritten(*options.out, *options.err) && complete;
    return sink.finish(complete, *options.err);
}

} // namespace kelm::tickets
