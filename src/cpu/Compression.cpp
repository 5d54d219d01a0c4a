/*
 * Measures how many bytes of generated text per second one continuous gzip stream takes in.
 * NEWCompressData owns the buffer, the stream and the clock, and calls CompressBlock until the
 * time is up. Both share compressedData, which the stream's sink fills and CompressBlock empties
 * after each block.
 */
#include "cpu/Compression.h"

#include <cryptopp/filters.h>

#include <iostream>
#include <memory>
#include <new>
#include <sstream>

#include "cpu/TestData.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"

namespace {

// Blocks between clock readings: every 8 MiB of input.
const int BLOCKS_PER_TIME_CHECK = 2;

}  // namespace

// The compressor holds data back, so a call may return 0 and a later one may deliver output of
// earlier blocks. Only the total over many calls says something about the compressed size.
UINT64 CompressBlock(CryptoPP::Gzip& gzipper, std::string& compressedData, UCHAR* pbDataBuffer) {
    NEWFillRandomData(pbDataBuffer, COMPRESSION_BLOCK_SIZE);
    gzipper.Put(pbDataBuffer, COMPRESSION_BLOCK_SIZE, true);
    UINT64 produced = compressedData.size();
    compressedData.clear();
    return produced;
}

double NEWCompressData(int iTestDuration) {
    int iNumLoops = 0;
    double dCharsEncoded = 0;
    UINT64 compressedTotalSize = 0;
    // Declared ahead of the try block so that it outlives the gzipper, whose sink keeps a
    // reference to it.
    std::string compressedData;
    std::unique_ptr<UCHAR[]> pbDataBuffer(new (std::nothrow) UCHAR[COMPRESSION_BLOCK_SIZE]);
    if (!pbDataBuffer) return 0;

    INT64 timerStart;
    INT64 timerStop;
    try {
        // One stream over the whole test, never finished: output appears
        // whenever the compressor completes a block of its own.
        CryptoPP::Gzip gzipper(new CryptoPP::StringSink(compressedData), COMPRESSION_DEFLATE_LEVEL,
                               COMPRESSION_LOG2_WINDOW_SIZE, true);
        timerStart = getTimeNSec();
        INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
        for (;;) {
            compressedTotalSize += CompressBlock(gzipper, compressedData, pbDataBuffer.get());
            dCharsEncoded += COMPRESSION_BLOCK_SIZE;
            // The only exit follows a clock reading, so timerStop is set whenever the loop ends,
            // and at least two blocks are processed. Generating the text falls inside the measured
            // time.
            if (++iNumLoops % BLOCKS_PER_TIME_CHECK == 0) {
                timerStop = getTimeNSec();
                if (timerStop > timerEndTime) break;
                iNumLoops = 0;
            }
        }
    } catch (const CryptoPP::Exception& e) {
        std::cerr << "Debug: [CompressData] Exception: " << e.what() << std::endl;
        return 0;
    } catch (const std::bad_alloc&) {
        // Like the other workloads without their memory: no rate.
        return 0;
    }
    pbDataBuffer.reset();

    double timeElapsed = SecondsBetween(timerStart, timerStop);
    // The rate counts input, not output: 40 blocks are 167772160 bytes, which in 2 seconds give
    // 83886080.
    double bps = dCharsEncoded / timeElapsed;
    std::ostringstream message;
    message << "NewCompressData: chars encoded = " << dCharsEncoded << ", time elapsed = " << timeElapsed
            << ", total size = " << compressedTotalSize;
    Logger(message.str());
    return bps;
}
