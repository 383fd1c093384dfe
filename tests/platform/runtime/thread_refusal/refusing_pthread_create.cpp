#include "refusing_pthread_create.hpp"

#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> refusing{false};

}  // namespace

extern "C" int __real_pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                     void* (*start)(void*), void* arg);

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                     void* (*start)(void*), void* arg) {
  if (refusing.load()) return EAGAIN;
  return __real_pthread_create(thread, attr, start, arg);
}

namespace morvane::fixtures {

void refuse_thread_starts(bool refuse) { refusing.store(refuse); }

}  // namespace morvane::fixtures
