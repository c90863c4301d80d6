#pragma once

#include <sys/resource.h>

// For as long as it lives, this process writes no file past aBytes: a write past them fails ("File too
// large") as it would on a full disk, and no privilege is needed to set it up.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t aBytes);
    ~TFileSizeLimit();

private:
    rlimit fPrevious{};
    void (*fPreviousSignal)(int) = nullptr;
};
