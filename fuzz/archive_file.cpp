// The archive reader over an archive file (read in bounded pieces) instead of bytes in memory;
// the same checks as archive.cpp, on the seeds of corpus/archive/.
#define QB_FUZZ_ARCHIVE_FROM_FILE 1
#include "fuzz/archive.cpp"
