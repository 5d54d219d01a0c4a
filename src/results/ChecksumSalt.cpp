// The only source that sees the salt: the build writes it into
// ChecksumSalt.inc (see module.cmake), which no other source includes.
#include "results/Checksum.h"

std::string vgc23eu48cfjtzcb() {
    return std::string(
#include "ChecksumSalt.inc"
    );
}
