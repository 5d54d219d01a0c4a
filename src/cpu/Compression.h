#pragma once
// The compression workload, split so one block can be checked without the
// clock.

#include <cryptopp/gzip.h>

#include <string>

#include "common/Common.h"

const int COMPRESSION_BLOCK_SIZE = 4194304;
const unsigned int COMPRESSION_DEFLATE_LEVEL = 6;
const unsigned int COMPRESSION_LOG2_WINDOW_SIZE = 15;

// Regenerates the text block in pbDataBuffer (COMPRESSION_BLOCK_SIZE bytes),
// feeds it to gzipper, whose sink appends to compressedData, and returns how
// many compressed bytes that produced; compressedData is emptied again, so
// memory stays bounded however long the stream runs.
UINT64 CompressBlock(CryptoPP::Gzip& gzipper, std::string& compressedData, UCHAR* pbDataBuffer);
