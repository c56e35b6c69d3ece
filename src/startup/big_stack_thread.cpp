// pthread with an explicit stack size: std::thread cannot set one.
#include "startup/big_stack_thread.h"

#include <pthread.h>

#include <cstring>

namespace korvane::startup {
namespace {

// Runs a function on a new pthread and blocks until it ends. The job lives on the caller's stack
// and only borrows the body and the name, which holds because the caller joins before returning;
// the join also makes threw readable without a lock.
struct ThreadJob {
  const std::function<void()>* body;
  const char* name;
  bool threw = false;
};

void* thread_main(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  // Linux refuses thread names over 15 characters, so longer ones are cut; the zeroed last byte
  // ends the string.
  char short_name[16] = {};
  std::strncpy(short_name, job->name, sizeof short_name - 1);
  pthread_setname_np(pthread_self(), short_name);
  try {
    (*job->body)();
  } catch (...) {
    job->threw = true;
  }
  return nullptr;
}

}  // namespace

ThreadOutcome run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& body) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return ThreadOutcome::CouldNotStart;
  ThreadJob job{&body, name};
  pthread_t thread;
  // A refused stack size stops here, before any thread exists to join.
  bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                 pthread_create(&thread, &attributes, thread_main, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return ThreadOutcome::CouldNotStart;
  pthread_join(thread, nullptr);
  return job.threw ? ThreadOutcome::EndedAbnormally : ThreadOutcome::Finished;
}

}  // namespace korvane::startup
