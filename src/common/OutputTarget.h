#pragma once
// Where an output the command line names goes (--json, --report), chosen
// before anything is written. A regular file of this user, or a name not yet
// taken, is written atomically beside its final name (ReplacementFile); standard
// output and standard error, also under a name of theirs (/dev/stdout is
// /proc/self/fd/1), a terminal, /dev/null and /dev/full, and a FIFO are
// written into as they are; anything else is refused: a directory, a block
// device, a socket, any other character device. So is a file the caller
// protects (an input, compared by device and inode) and a name the caller
// reserves for its own files.

#include <sys/types.h>

#include <string>
#include <vector>

enum class OutputKind {
    RegularFile,     // atomic replacement
    StandardOutput,  // "-", or the file standard output is
    StandardError,   // the file standard error is
    Terminal,        // a terminal, /dev/null or /dev/full: written into
    Fifo,            // written into while a process reads it
};

struct OutputTarget {
    std::string path;
    OutputKind kind = OutputKind::RegularFile;
};

// A file that must not be written over: its device and inode.
struct ProtectedFile {
    dev_t device;
    ino_t inode;
    std::string what;  // "the input 'a.ox'", for the refusal
};

// A name ending kept for other files: ".ox", "results files".
struct ReservedEnding {
    std::string ending;
    std::string whose;
};

// The protected file `path` names, when it exists.
void ProtectExisting(const std::string& path, const std::string& what, std::vector<ProtectedFile>& files);

// Why `path` cannot take an output, or "" with `target` filled in.
std::string ChooseOutputTarget(const std::string& path, const std::vector<ProtectedFile>& protectedFiles,
                               const std::vector<ReservedEnding>& reservedEndings, OutputTarget& target);

// Writes all of `contents` to a target of a kind that is not one of the
// standard streams (those the caller writes through its own streams);
// false with the system's reason. Every temporary file is gone after a
// failure, and a FIFO no process reads fails at once instead of waiting.
bool WriteOutput(const OutputTarget& target, const std::string& contents, std::string& error);
