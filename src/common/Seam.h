#pragma once
// A place where the program meets the machine or the outside world (process
// creation, the memory the kernel offers, a libcurl handle, ...) and a test
// may stand in for it. The layer that owns the place declares its seam and
// calls the stand-in when one is set; an empty seam means the real thing.
// Only tests set them.

#include <functional>
#include <utility>

template <typename Signature>
class Seam {
public:
    explicit operator bool() const { return static_cast<bool>(mStandIn); }
    template <typename... Arguments>
    auto operator()(Arguments&&... arguments) const {
        return mStandIn(std::forward<Arguments>(arguments)...);
    }
    void StandIn(std::function<Signature> standIn) { mStandIn = std::move(standIn); }
    void Restore() { mStandIn = nullptr; }

private:
    std::function<Signature> mStandIn;
};

// A stand-in in place for the lifetime of the object, then the real thing
// back, whatever the test did.
template <typename Signature>
class StandInFor {
public:
    StandInFor(Seam<Signature>& seam, std::function<Signature> standIn) : mSeam(seam) {
        mSeam.StandIn(std::move(standIn));
    }
    ~StandInFor() { mSeam.Restore(); }
    StandInFor(const StandInFor&) = delete;
    StandInFor& operator=(const StandInFor&) = delete;

private:
    Seam<Signature>& mSeam;
};
