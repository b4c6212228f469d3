// export_figures [TICKETS_PER_FILE]
//
// The time and peak memory of exporting the tickets of 5 and of 50 collector files (10 000 and
// 100 000 tickets at the default 2000 a file) as CSV, as JSON lines and as a summary, each run in
// a process of its own so that its peak resident memory is the export's alone. The files are
// written by collector_fill, byte for byte as tallysvc writes tickets, and read warm from the page
// cache. Goals: under one second of CPU (the export runs on one thread) for 100 000 tickets, and a
// peak memory that does not grow with the number of tickets.

#include "configurator/tickets/ticket_export.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kelm::tickets;

struct Figures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMegabytes = 0;
    bool ok = false;
};

// In the child: one export of the files in directory, to /dev/null.
int runExport(const std::string& directory, const std::string& form)
{
    std::ofstream out("/dev/null");
    ExportOptions options;
    options.directory = directory;
    options.out = &out;
    ExportResult result;
    if (form == "summary") {
        result = summarizeTickets(options);
    } else {
        options.ticketFormat = form == "json" ? TicketFormat::Json : TicketFormat::Csv;
        result = exportTickets(options);
    }
    return result.complete ? 0 : 1;
}

Figures measure(const char* self, const std::string& directory, const std::string& form)
{
    Figures figures;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(self, self, "--run", directory.c_str(), form.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return figures;
    figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    figures.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    figures.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

bool run(const std::vector<std::string>& argv)
{
    std::string command;
    for (const auto& arg : argv)
        command += "'" + arg + "' ";
    return std::system(command.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--run")
        return runExport(argv[2], argv[3]);
    const long perFile = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 2000;
    if (argc > 2 || perFile <= 0 || perFile > 1000000) {
        std::fprintf(stderr, "usage: export_figures [TICKETS_PER_FILE]\n");
        return 2;
    }

    char pattern[] = "/tmp/export_figures.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path root = pattern;
    // One full collector file, copied under the names of 50 backups; the small set is the first 5.
    if (!run({KELM_COLLECTOR_FILL, std::to_string(perFile), (root / "calls.log").string(),
              (root / "full.xml").string()})) {
        std::fprintf(stderr, "export_figures: collector_fill failed\n");
        return 1;
    }
    const struct {
        const char* name;
        int files;
    } sets[] = {{"small", 5}, {"large", 50}};
    for (const auto& set : sets) {
        fs::create_directory(root / set.name);
        for (int i = 0; i < set.files; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "TicketCollector_20240101_%06d.xml", i);
            fs::copy_file(root / "full.xml", root / set.name / name);
        }
    }

    std::printf("%8s %6s  %-8s %8s %8s %10s\n", "tickets", "files", "form", "wall s", "cpu s", "peak MB");
    bool ok = true;
    double largeCpu = 0;
    double peak[2][3] = {};
    const char* forms[] = {"csv", "json", "summary"};
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t f = 0; f < 3; ++f) {
            const auto figures = measure(argv[0], (root / sets[s].name).string() + "/", forms[f]);
            ok = ok && figures.ok;
            peak[s][f] = figures.peakMegabytes;
            if (s == 1)
                largeCpu = std::max(largeCpu, figures.cpuSeconds);
            std::printf("%8ld %6d  %-8s %8.3f %8.3f %10.1f%s\n", perFile * sets[s].files, sets[s].files, forms[f],
                        figures.wallSeconds, figures.cpuSeconds, figures.peakMegabytes, figures.ok ? "" : "  FAILED");
        }
    }
    double growth = 0;
    for (std::size_t f = 0; f < 3; ++f)
        growth = std::max(growth, peak[1][f] - peak[0][f]);
    std::printf("\ngoal: under 1 s of CPU for %ld tickets: %.3f s (%s)\n", perFile * 50, largeCpu,
                largeCpu < 1.0 ? "met" : "NOT MET");
    std::printf("goal: peak memory not growing with the tickets: %+.1f MB from %ld to %ld tickets (%s)\n", growth,
                perFile * 5, perFile * 50, growth < 1.0 ? "met" : "NOT MET");
    fs::remove_all(root);
    return ok ? 0 : 1;
}
