/*
 * Gathers stream output in a fixed buffer and writes it out through Drain when the buffer fills or
 * the stream is flushed.
 */
#include "common/DescriptorOutput.h"

#include <cerrno>

#include "common/WriteAll.h"

DescriptorOutput::DescriptorOutput(int fd) : mFd(fd) { setp(mBuffer, mBuffer + BUFFER_SIZE); }

int DescriptorOutput::overflow(int c) {
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int DescriptorOutput::sync() { return Drain() ? 0 : -1; }

bool DescriptorOutput::Drain() {
    const char* start = pbase();
    size_t length = static_cast<size_t>(pptr() - pbase());
    setp(mBuffer, mBuffer + BUFFER_SIZE);
    // Once a write has failed this stays false, even for an empty buffer or a later write that
    // succeeds.
    if (length == 0 || WriteAll(mFd, start, length)) return mError == 0;
    if (mError == 0) mError = errno;
    return false;
}
