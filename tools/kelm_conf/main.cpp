// kelm_conf: writes KELM.conf for the demo, the figures and trying the service by hand, through the
// loader and writer that both programs use.
#include "tools/kelm_conf/kelm_conf_writer.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: kelm_conf PROGRAM_DIRECTORY [KEY=VALUE...]\n"
                             "Writes PROGRAM_DIRECTORY/KELM.conf as tallyconf's first save writes it, replacing an\n"
                             "existing one. Each KEY=VALUE sets one setting, the value as the file holds it (the\n"
                             "password encoded: ZEB_PASSWORD=nbagabnoagnl is \"secret\"); the others keep their\n"
                             "defaults. Exit status 0 when written, 1 when not, 2 for a bad command line.\n");
        return 2;
    }
    const std::vector<std::string> settings(argv + 2, argv + argc);
    const std::string error = kelm::tools::writeKelmConf(argv[1], settings);
    if (!error.empty()) {
        std::fprintf(stderr, "kelm_conf: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
