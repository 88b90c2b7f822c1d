// Two-thread counter: one worker adds 1 to a shared counter 100000 times while
// another subtracts 1 as often; ten passes, each printing the counter.
//
// Every update is one atomic read-modify-write, so none is lost and each pass
// prints 0. Relaxed order suffices: the joins order the workers' updates
// before main's read.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include <pthread.h>

constinit std::atomic<int32_t> i{0};

extern "C" void *thread1(void *) {
  for (int k = 0; k <= 99999; k++) i.fetch_add(1, std::memory_order_relaxed);
  return nullptr;
}

extern "C" void *thread2(void *) {
  for (int k = 0; k <= 99999; k++) i.fetch_sub(1, std::memory_order_relaxed);
  return nullptr;
}

int main() {
  for (int pass = 0; pass < 10; pass++) {
    i = 0;
    pthread_t t1, t2;
    pthread_create(&t1, nullptr, thread1, nullptr);
    pthread_create(&t2, nullptr, thread2, nullptr);
    pthread_join(t1, nullptr);
    pthread_join(t2, nullptr);
    std::printf("%d\n", i.load());
  }
  return 0;
}
