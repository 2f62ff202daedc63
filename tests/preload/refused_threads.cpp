// A library preloaded into a program to refuse it every new thread, as a system out of
// processes for its user (RLIMIT_NPROC) refuses them: pthread_create fails with EAGAIN.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }
