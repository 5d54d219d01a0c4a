// What the service's scripted tests need from the C++ side, as a program:
//
//   ombrix_service_helper postgres
//       Starts the tests' PostgreSQL server (tests/support/PostgresCluster.h),
//       makes an empty database, prints "READY <connection URI>" and waits
//       until its standard input closes; the server then stops and is removed.
//   ombrix_service_helper results DIRECTORY FIRST COUNT
//       Writes COUNT distinct complete results files, signed as the program
//       signs them, into DIRECTORY, named as a board names them (indexes
//       FIRST to FIRST+COUNT-1); prints their names, one a line.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench/server/SampleRuns.h"
#include "support/PostgresCluster.h"

namespace {

int ServePostgres() {
    std::string problem;
    std::string uri = PostgresCluster::Shared().NewDatabase(problem);
    if (uri.empty()) {
        std::cerr << "ombrix_service_helper: " << problem << "\n";
        return 1;
    }
    std::cout << "READY " << uri << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {}
    return 0;
}

int WriteResults(const std::string& directory, int first, int count) {
    for (int index = first; index < first + count; index++) {
        std::string name = SampleUploadName(index);
        std::string problem;
        if (!SampleRun(index).Save(directory + "/" + name, problem)) {
            std::cerr << "ombrix_service_helper: " << problem << "\n";
            return 1;
        }
        std::cout << name << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "postgres" && argc == 2) return ServePostgres();
    if (command == "results" && argc == 5) return WriteResults(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::cerr << "usage: ombrix_service_helper postgres | results DIRECTORY FIRST COUNT\n";
    return 2;
}
