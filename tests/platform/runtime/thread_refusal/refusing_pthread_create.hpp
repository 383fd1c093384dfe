#pragma once
// While refusing, every pthread_create called from the code linked into this
// test program fails with EAGAIN, as when the system has no thread to spare.
// (The program is linked with --wrap=pthread_create; the C++ library's own
// calls, std::thread's, are not affected.)
namespace morvane::fixtures {

void refuse_thread_starts(bool refuse);

}  // namespace morvane::fixtures
