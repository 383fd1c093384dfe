// Starts a thread that sleeps until the process is killed, then ends its
// first thread with pthread_exit: the process lives on in the second one,
// while /proc/<pid>/stat of the first says Z.
#include <pthread.h>
#include <unistd.h>

namespace {

void* sleep_forever(void*) {
  for (;;) ::pause();
}

}  // namespace

int main() {
  pthread_t thread;
  if (::pthread_create(&thread, nullptr, sleep_forever, nullptr) != 0) return 1;
  ::pthread_exit(nullptr);
}
