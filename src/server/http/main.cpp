// ombrix-server: the results service that `ombrix --submit` talks to.
#include <malloc.h>

#include <cstring>
#include <iostream>
#include <string>

#include "results/Baseline.h"
#include "server/http/Serve.h"
#include "server/settings/ServerSettings.h"

namespace {

const char USAGE[] =
    "Usage: ombrix-server [--config FILE] [--check-config]\n"
    "       ombrix-server --help | --version\n"
    "\n"
    "Serves the results service: takes the results files the FTP server put in\n"
    "the upload directory when ombrix registers them, stores them, and shows,\n"
    "ranks and compares them on its pages and as JSON.\n"
    "\n"
    "  --config FILE   read settings from FILE (NAME=VALUE lines; the environment wins)\n"
    "  --check-config  check the settings, files and database, print them, and exit\n"
    "\n"
    "Settings: OMBRIX_SERVER_LISTEN, OMBRIX_SERVER_CERT_FILE, OMBRIX_SERVER_KEY_FILE,\n"
    "OMBRIX_SERVER_UPLOAD_DIR, OMBRIX_SERVER_DATA_DIR, OMBRIX_SERVER_DATABASE,\n"
    "OMBRIX_SERVER_SALT, OMBRIX_SERVER_UPLOADED, OMBRIX_SERVER_THREADS,\n"
    "OMBRIX_SERVER_THREADS_PER_CLIENT, OMBRIX_SERVER_CONNECTIONS_PER_CLIENT,\n"
    "OMBRIX_SERVER_CONNECTION_MEMORY, OMBRIX_SERVER_CHART_JS (see the README).\n"
    "\n"
    "SIGTERM or SIGINT stops it within a few seconds: requests already read are\n"
    "answered, idle and slow connections closed. SIGHUP is logged and changes nothing.\n"
    "\n"
    "Exit status: 0 after SIGTERM or SIGINT, 2 when the command line or the\n"
    "settings are refused or the service cannot start.\n";

struct CommandLine {
    std::string configFile;
    bool checkOnly = false;
};

enum class Parsed { Run, Done, Refused };

Parsed ParseCommandLine(int argc, char** argv, CommandLine& line) {
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--help") {
            std::cout << USAGE;
            return Parsed::Done;
        }
        if (word == "--version") {
            std::cout << "ombrix-server " << PROGRAM_MAJOR_VERSION << "." << PROGRAM_MINOR_VERSION << "."
                      << PROGRAM_BUILD << "\n";
            return Parsed::Done;
        }
        if (word == "--check-config") {
            line.checkOnly = true;
        } else if (word == "--config" && i + 1 < argc) {
            line.configFile = argv[++i];
        } else {
            std::cerr << "ombrix-server: unknown option or missing value: '" << word << "'\n" << USAGE;
            return Parsed::Refused;
        }
    }
    return Parsed::Run;
}

// Allocations from this size on (an evidence file being read, a large
// document parsed) are mapped on their own and go back to the system when
// freed. Left to itself the allocator raises this threshold to the largest
// block freed so far, and later large blocks then stay with the worker
// threads' arenas for good.
const int OWN_MAPPING_FROM_BYTES = 1024 * 1024;

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, OWN_MAPPING_FROM_BYTES);
    CommandLine line;
    Parsed parsed = ParseCommandLine(argc, argv, line);
    if (parsed != Parsed::Run) return parsed == Parsed::Done ? 0 : 2;
    ServerSettings settings;
    std::string error;
    if (!LoadServerSettings(line.configFile, settings, error)) {
        std::cerr << "ombrix-server: " << error << "\n";
        return 2;
    }
    for (const std::string& warning : ServerSettingsWarnings(settings)) {
        std::cerr << "ombrix-server: WARNING: " << warning << "\n";
    }
    return line.checkOnly ? CheckConfiguration(settings) : ServeResults(settings);
}
