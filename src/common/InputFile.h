#pragma once
// Reading a file named from outside (a results file, the evidence beside
// it): only a regular file is read, it is opened without waiting (a FIFO
// would block for ever, a device might never end) and read up to a size no
// such file reaches, so a crafted or mistaken name costs neither a hang nor
// the machine's memory.

#include <string>

enum class InputFileOutcome { Read, Missing, Refused };

// Reads all of `path` into `contents` when it is a regular file of at most
// `largestBytes`. Missing: there is no such file (ENOENT); Refused: it
// cannot be read or is not such a file, with the reason in `reason`
// ("Is a directory", "not a regular file", "larger than 1 MiB").
InputFileOutcome ReadInputFile(const std::string& path, size_t largestBytes, std::string& contents,
                               std::string& reason);
