/*
 * Lowers this process's soft file size limit and ignores SIGXFSZ, so oversized writes fail instead
 * of ending the process. Destruction restores both the saved limit and the saved handler.
 */
#include "FileSizeLimit.h"

#include <csignal>

TFileSizeLimit::TFileSizeLimit(rlim_t aBytes)
{
    getrlimit(RLIMIT_FSIZE, &fPrevious);
    fPreviousSignal = std::signal(SIGXFSZ, SIG_IGN);   // the write fails rather than ending the process
    const rlimit limit{aBytes, fPrevious.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TFileSizeLimit::~TFileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &fPrevious);
    std::signal(SIGXFSZ, fPreviousSignal);
}
